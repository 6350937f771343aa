/*
 * Exercises Archive, a little-endian binary format. A writer appends scalars, length-prefixed
 * strings, counts and objects to bytes(); a reader built over those bytes and a ClassRegistry
 * reads them back in the same order. Each object gets a tag: a new class brings its name and
 * schema, a known class gives a short class index, and a repeat becomes a reference. Classes and
 * objects share one index sequence starting at 1. Damaged or truncated input throws ArchiveError
 * with a kind.
 */
#include "framework/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace framework {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A panel-like class: nine floats (rotation, scale, translation).
struct TestTransformation : Serializable {
    // Nine floats, 36 bytes once stored. The defaults let a loaded object be checked against a
    // freshly built one.
    float values[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    static const ArchiveClass& klass() {
        // Registered as CTransformation with schema 1. A new-class tag stores this name and
        // schema, and the loader checks both against the registry.
        static const ArchiveClass k = make_archive_class<TestTransformation>("CTransformation", 1);
        return k;
    }
    const ArchiveClass& archive_class() const override { return klass(); }
    void serialize(Archive& archive) override {
        for (float& value : values) archive.exchange(value);
    }
};

// An object that refers to another one (or to itself), for reference and nesting cases.
struct TestLink : Serializable {
    std::int32_t tag = 0;
    std::shared_ptr<Serializable> next;
    static const ArchiveClass& klass() {
        static const ArchiveClass k = make_archive_class<TestLink>("TestLink", 2);
        return k;
    }
    const ArchiveClass& archive_class() const override { return klass(); }
    // Stores tag and then the nested object, so a chain of links nests each object inside the
    // previous one. Loading rebuilds next as a shared pointer, which lets two links share one
    // child.
    void serialize(Archive& archive) override {
        archive.exchange(tag);
        if (archive.is_storing()) {
            archive.write_object(next.get());
        } else {
            next = archive.read_object();
        }
    }
};

// A class without data, for the long index forms.
struct TestEmpty : Serializable {
    static const ArchiveClass& klass() {
        static const ArchiveClass k = make_archive_class<TestEmpty>("TestEmpty", 1);
        return k;
    }
    const ArchiveClass& archive_class() const override { return klass(); }
    // Nothing is written, so each TestEmpty costs only its tag bytes, which keeps 32767 objects
    // small.
    void serialize(Archive&) override {}
};

// Derives from TestEmpty but has its own ArchiveClass, so its objects get a separate class index.
struct TestOther : TestEmpty {
    static const ArchiveClass& klass() {
        static const ArchiveClass k = make_archive_class<TestOther>("TestOther", 1);
        return k;
    }
    const ArchiveClass& archive_class() const override { return klass(); }
};

class ArchiveTest : public ::testing::Test {
protected:
    // A reader can only build objects of the classes added here; any other class name fails with
    // bad_class.
    ArchiveTest() {
        registry.add(TestTransformation::klass());
        registry.add(TestLink::klass());
        registry.add(TestEmpty::klass());
        registry.add(TestOther::klass());
    }
    // Moves the bytes into a reader over the fixture's registry, whereas Archive(registry) alone
    // starts an empty writer.
    Archive loading(Bytes bytes) const { return Archive(std::move(bytes), registry); }
    ClassRegistry registry;
};

Bytes text_bytes(const char* text) {
    // Copies the characters without the terminating zero, because strings are stored with a length
    // prefix.
    Bytes bytes(text, text + std::strlen(text));
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The first worked example of the material library: one material "Mat" and nothing else.
void write_single_material(Archive& archive) {
    // Layout: four 4-byte dwords, a 3-letter string with a 1-byte length, a dword, the string
    // again, a 2-byte count and a final dword. That is 16 + 4 + 4 + 4 + 2 + 4 = 34 bytes, the size
    // of kSingleMaterial.
    archive.write_dword(1);  // top count
    archive.write_dword(0);  // mode
    archive.write_dword(0);  // serial
    archive.write_dword(1);  // written
    archive.write_string("Mat");
    archive.write_dword(0);  // kind
    archive.write_string("Mat");
    archive.write_count(0);  // panels
    archive.write_dword(0);  // follow-ups
}

// The second worked example: the material with a standard texture holding a default transform.
void write_material_with_texture(Archive& archive, const TestTransformation& transformation) {
    archive.write_dword(1);
    archive.write_dword(0);
    archive.write_dword(0);
    archive.write_dword(1);
    archive.write_string("Mat");
    archive.write_dword(0);
    archive.write_string("Mat");
    archive.write_count(0);
    // The child repeats the header with mode, serial and written all set to 1, then holds one
    // panel. The panel's class name is written as a string before the object's own new-class tag,
    // so the name appears twice in the bytes.
    archive.write_dword(1);  // one follow-up: the first child
    archive.write_dword(1);  // mode 1
    archive.write_dword(1);  // serial 1
    archive.write_dword(1);  // written
    archive.write_string("standard tex");
    archive.write_dword(1);
    archive.write_string("");
    archive.write_count(1);
    archive.write_string("CTransformation");
    archive.write_object(&transformation);
    archive.write_dword(0);
}

const Bytes kSingleMaterial = {0x01, 0,   0,   0,   0,    0,   0,   0,   0, 0, 0, 0,
                               0x01, 0,   0,   0,   0x03, 'M', 'a', 't', 0, 0, 0, 0,
                               0x03, 'M', 'a', 't', 0,    0,   0,   0,   0, 0};

Bytes material_with_texture_bytes() {
    return concat({
        {0x01, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0},
        {0x03, 'M', 'a', 't', 0, 0, 0, 0, 0x03, 'M', 'a', 't'},
        {0, 0},
        {0x01, 0, 0, 0},
        {0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0},
        {0x0C},
        text_bytes("standard tex"),
        {0x01, 0, 0, 0, 0x00},
        {0x01, 0x00},
        {0x0F},
        text_bytes("CTransformation"),
        {0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00},
        text_bytes("CTransformation"),
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0},
    });
}

TEST_F(ArchiveTest, SingleMaterialExampleIsWrittenByteForByte) {
    Archive archive(registry);
    write_single_material(archive);
    EXPECT_EQ(archive.bytes(), kSingleMaterial);
}

TEST_F(ArchiveTest, MaterialWithTextureExampleIs143BytesExactly) {
    Archive archive(registry);
    TestTransformation transformation;
    write_material_with_texture(archive, transformation);
    Bytes expected = material_with_texture_bytes();
    ASSERT_EQ(expected.size(), 143u);
    EXPECT_EQ(archive.bytes(), expected);
}

TEST_F(ArchiveTest, MaterialWithTextureExampleLoadsBack) {
    Archive archive = loading(material_with_texture_bytes());
    EXPECT_EQ(archive.read_dword(), 1u);
    for (std::uint32_t expected : {0u, 0u, 1u}) EXPECT_EQ(archive.read_dword(), expected);
    EXPECT_EQ(archive.read_string(), "Mat");
    EXPECT_EQ(archive.read_dword(), 0u);
    EXPECT_EQ(archive.read_string(), "Mat");
    EXPECT_EQ(archive.read_count(), 0u);
    EXPECT_EQ(archive.read_dword(), 1u);
    for (std::uint32_t expected : {1u, 1u, 1u}) EXPECT_EQ(archive.read_dword(), expected);
    EXPECT_EQ(archive.read_string(), "standard tex");
    EXPECT_EQ(archive.read_dword(), 1u);
    EXPECT_EQ(archive.read_string(), "");
    EXPECT_EQ(archive.read_count(), 1u);
    EXPECT_EQ(archive.read_string(), "CTransformation");
    auto panel = archive.read_object_as<TestTransformation>();
    ASSERT_NE(panel, nullptr);
    const float defaults[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(panel->values[i], defaults[i]) << i;
    EXPECT_EQ(archive.read_dword(), 0u);
    EXPECT_TRUE(archive.at_end());
}

TEST_F(ArchiveTest, SecondObjectOfAClassUsesTheShortClassTag) {
    Archive archive(registry);
    TestTransformation first, second;
    second.values[0] = 2.0f;
    archive.write_object(&first);
    const std::size_t first_size = archive.bytes().size();
    archive.write_object(&second);
    // Class index 1, first object index 2: the second object starts with 0x8001.
    EXPECT_EQ(archive.bytes()[first_size], 0x01);
    EXPECT_EQ(archive.bytes()[first_size + 1], 0x80);
    // The size grows by 2 bytes of class tag plus the 36 data bytes; the class name is not
    // repeated.
    EXPECT_EQ(archive.bytes().size(), first_size + 2 + 36);

    Archive reader = loading(archive.bytes());
    auto a = reader.read_object_as<TestTransformation>();
    auto b = reader.read_object_as<TestTransformation>();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->values[0], 2.0f);
}

TEST_F(ArchiveTest, RepeatedObjectIsWrittenAsItsIndexAndLoadsAsTheSameObject) {
    Archive archive(registry);
    TestTransformation shared;
    archive.write_object(&shared);
    archive.write_object(&shared);
    archive.write_object(nullptr);
    const Bytes& bytes = archive.bytes();
    // The first object costs 21 bytes of new-class tag plus 36 data bytes. The repeat takes only
    // its 2-byte index and the null takes 2 zero bytes, 61 in all.
    ASSERT_EQ(bytes.size(), 21u + 36u + 2u + 2u);
    EXPECT_EQ(bytes[57], 0x02);  // object index 2
    EXPECT_EQ(bytes[58], 0x00);
    EXPECT_EQ(bytes[59], 0x00);  // null
    EXPECT_EQ(bytes[60], 0x00);

    Archive reader = loading(bytes);
    auto first = reader.read_object();
    auto again = reader.read_object();
    // The reference resolves to the very shared pointer made by the first read.
    EXPECT_EQ(first, again);
    EXPECT_EQ(reader.read_object(), nullptr);
}

TEST_F(ArchiveTest, CyclicReferenceIsRefusedOnLoading) {
    auto link = std::make_shared<TestLink>();
    link->tag = 7;
    // A self-reference, so writing the object reaches it again while it is still being written.
    link->next = link;
    Archive archive(registry);
    archive.write_object(link.get());
    // Resetting next breaks the shared_ptr cycle; otherwise the link would keep itself alive after
    // the test.
    link->next.reset();
    // The stored form refers back to the object being read: class 1, object 2, then "object 2".
    EXPECT_EQ(Bytes(archive.bytes().end() - 2, archive.bytes().end()), (Bytes{0x02, 0x00}));

    Archive reader = loading(archive.bytes());
    try {
        // The reference names object 2 while object 2 is still being read, and the reader throws
        // bad_index.
        reader.read_object();
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveErrorKind::bad_index);
    }
}

TEST_F(ArchiveTest, SharedChildRoundTripsAsOneObject) {
    auto child = std::make_shared<TestLink>();
    child->tag = 3;
    TestLink first, second;
    first.next = child;
    second.next = child;
    Archive archive(registry);
    archive.write_object(&first);
    // The child is written in full inside first and only as an index reference inside second.
    archive.write_object(&second);

    Archive reader = loading(archive.bytes());
    auto a = reader.read_object_as<TestLink>();
    auto b = reader.read_object_as<TestLink>();
    ASSERT_TRUE(a && b && a->next);
    // Both loaded links hold the same shared pointer, not two equal copies.
    EXPECT_EQ(a->next, b->next);
    EXPECT_EQ(std::static_pointer_cast<TestLink>(a->next)->tag, 3);
}

TEST_F(ArchiveTest, LargeIndicesUseTheLongForms) {
    Archive archive(registry);
    // Object many[i] gets index i + 2, so many[32765] is 32767 and many[32764] is 32766.
    std::vector<TestEmpty> many(32767);  // class 1, objects 2..32768
    for (const TestEmpty& object : many) archive.write_object(&object);
    TestOther other_a, other_b;  // class 32769, objects 32770 and 32771
    archive.write_object(&other_a);
    std::size_t mark = archive.bytes().size();
    archive.write_object(&other_b);
    Bytes class_tag(archive.bytes().begin() + mark, archive.bytes().end());
    // Class 32769 is past the short range, so even the repeated class tag takes the long form: an
    // escape word, then a dword.
    EXPECT_EQ(class_tag, (Bytes{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}));

    mark = archive.bytes().size();
    archive.write_object(&many[32765]);  // index 32767: the first index over 32766
    Bytes reference(archive.bytes().begin() + mark, archive.bytes().end());
    // Object index 32767 already needs the escape word plus a dword, while 32766 is the largest
    // that still fits in two bytes.
    EXPECT_EQ(reference, (Bytes{0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}));
    mark = archive.bytes().size();
    archive.write_object(&many[32764]);  // index 32766: still the short form
    reference.assign(archive.bytes().begin() + mark, archive.bytes().end());
    EXPECT_EQ(reference, (Bytes{0xFE, 0x7F}));

    Archive reader = loading(archive.bytes());
    std::vector<std::shared_ptr<Serializable>> objects;
    // Reading the 32767 objects back assigns the same indices, so the two references at the end
    // resolve to objects[32765] and objects[32764].
    for (int i = 0; i < 32767; ++i) objects.push_back(reader.read_object());
    auto a = reader.read_object_as<TestOther>();
    auto b = reader.read_object_as<TestOther>();
    EXPECT_TRUE(a && b && a != b);
    EXPECT_EQ(reader.read_object(), objects[32765]);
    EXPECT_EQ(reader.read_object(), objects[32764]);
    EXPECT_TRUE(reader.at_end());
}

struct StringCase {
    std::size_t length;
    Bytes prefix;
};

TEST_F(ArchiveTest, StringLengthsUseTheirThreeForms) {
    // Lengths up to 254 take one byte, and 0xFF escapes to a word for 255 up to 0xFFFD. A word of
    // 0xFFFF escapes again to a dword, used from 0xFFFE upward.
    const StringCase cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const StringCase& c : cases) {
        std::string text(c.length, 'x');
        Archive archive(registry);
        archive.write_string(text);
        const Bytes& bytes = archive.bytes();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        Archive reader = loading(bytes);
        EXPECT_EQ(reader.read_string(), text) << c.length;
        EXPECT_TRUE(reader.at_end());
    }
}

TEST_F(ArchiveTest, WideStringsAreAcceptedOnReading) {
    // 0xFF, WORD 0xFFFE, then the length in characters and UTF-16 units: "aé€" and a pair.
    Archive reader = loading(Bytes{0xFF, 0xFE, 0xFF, 0x05, 'a', 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D,
                                   0xD8, 0x00, 0xDE, 0xFF, 0xFE, 0xFF, 0x00});
    // The last four bytes form a second wide header with length zero, which reads as the empty
    // string.
    EXPECT_EQ(reader.read_string(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(reader.read_string(), "");
    EXPECT_TRUE(reader.at_end());
}

TEST_F(ArchiveTest, CountsUseWordThenDword) {
    Archive archive(registry);
    // 0xFFFE fits in a word. 0xFFFF is the escape itself, so both it and 70000 (0x11170, stored 70
    // 11 01 00) follow a word of 0xFFFF as a dword.
    archive.write_count(0xFFFE);
    archive.write_count(0xFFFF);
    archive.write_count(70000);
    EXPECT_EQ(archive.bytes(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                                      0x70, 0x11, 0x01, 0x00}));
    Archive reader = loading(archive.bytes());
    EXPECT_EQ(reader.read_count(), 0xFFFEu);
    EXPECT_EQ(reader.read_count(), 0xFFFFu);
    EXPECT_EQ(reader.read_count(), 70000u);
}

TEST_F(ArchiveTest, ScalarsAreLittleEndian) {
    Archive archive(registry);
    archive.write_int(-2);
    archive.write_float(1.0f);
    archive.write_double(-2.5);
    archive.write_word(0x1234);
    EXPECT_EQ(archive.bytes(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0,
                                      0, 0x04, 0xC0, 0x34, 0x12}));
    Archive reader = loading(archive.bytes());
    EXPECT_EQ(reader.read_int(), -2);
    EXPECT_EQ(reader.read_float(), 1.0f);
    EXPECT_EQ(reader.read_double(), -2.5);
    EXPECT_EQ(reader.read_word(), 0x1234);
}

TEST_F(ArchiveTest, EveryTruncationOfTheExampleIsAnEndOfFileError) {
    const Bytes whole = material_with_texture_bytes();
    // Each size from 0 to 142 cuts the example short. The reads mirror the loading test, so the
    // first read past the cut must throw end_of_file rather than another kind or a value.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        Archive reader = loading(Bytes(whole.begin(), whole.begin() + size));
        try {
            for (int i = 0; i < 4; ++i) reader.read_dword();
            reader.read_string();
            reader.read_dword();
            reader.read_string();
            reader.read_count();
            for (int i = 0; i < 4; ++i) reader.read_dword();
            reader.read_string();
            reader.read_dword();
            reader.read_string();
            reader.read_count();
            reader.read_string();
            reader.read_object();
            reader.read_dword();
            ADD_FAILURE() << "no error at size " << size;
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.kind(), ArchiveErrorKind::end_of_file) << size;
        }
    }
}

struct DamageCase {
    const char* what;
    Bytes bytes;
    ArchiveErrorKind kind;
    const char* message;
};

TEST_F(ArchiveTest, DamagedObjectsAreRefusedWithAClearError) {
    const DamageCase cases[] = {
        {"unknown class", concat({{0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00}, text_bytes("CNoSuch")}),
         ArchiveErrorKind::bad_class, "The file holds an object of the unknown class \"CNoSuch\"."},
        {"wrong schema",
         concat({{0xFF, 0xFF, 0x02, 0x00, 0x0F, 0x00}, text_bytes("CTransformation")}),
         ArchiveErrorKind::bad_schema,
         "The file holds class \"CTransformation\" in version 2; this program reads version 1."},
        {"object index never defined", {0x05, 0x00}, ArchiveErrorKind::bad_index, nullptr},
        {"class index never defined", {0x01, 0x80}, ArchiveErrorKind::bad_index, nullptr},
        {"class index zero", {0x00, 0x80}, ArchiveErrorKind::bad_index, nullptr},
        {"long object index never defined",
         {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00},
         ArchiveErrorKind::bad_index,
         nullptr},
        {"long class index never defined",
         {0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80},
         ArchiveErrorKind::bad_index,
         nullptr},
        {"string longer than the data",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         ArchiveErrorKind::end_of_file,
         nullptr},
    };
    // A schema other than the registered 1 gives bad_schema, and a name missing from the registry
    // gives bad_class. Indices no earlier tag defined, and class index 0, give bad_index; a length
    // beyond the remaining data gives end_of_file.
    for (const DamageCase& c : cases) {
        Archive reader = loading(c.bytes);
        try {
            // Only the string case reads a string; every other case reads one object from the
            // start of its bytes.
            if (std::string(c.what).starts_with("string")) {
                reader.read_string();
            } else {
                reader.read_object();
            }
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ArchiveError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
            if (c.message) {
                EXPECT_STREQ(error.what(), c.message) << c.what;
            }
        }
    }
}

TEST_F(ArchiveTest, ClassTagPointingAtAnObjectIsABadIndex) {
    Archive archive(registry);
    TestEmpty empty;
    archive.write_object(&empty);  // class 1, object 2
    Bytes bytes = archive.bytes();
    // Index 2 exists but names an object, so using it with the class bit set is refused.
    bytes.insert(bytes.end(), {0x02, 0x80});  // "class 2", which is an object
    Archive reader = loading(bytes);
    reader.read_object();
    try {
        reader.read_object();
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveErrorKind::bad_index);
    }
}

TEST_F(ArchiveTest, ObjectOfAnotherClassThanAskedForIsRefused) {
    Archive archive(registry);
    TestEmpty empty;
    archive.write_object(&empty);
    Archive reader = loading(archive.bytes());
    try {
        // The stored object is a TestEmpty, so asking for a TestTransformation throws bad_class
        // instead of returning the wrong type.
        reader.read_object_as<TestTransformation>();
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveErrorKind::bad_class);
    }
}

TEST_F(ArchiveTest, NestingDeeperThanTheLimitIsRefused) {
    auto build = [&](int depth) {
        auto head = std::make_shared<TestLink>();
        auto link = head;
        // depth counts links: the head plus depth − 1 successors, the last with a null next.
        for (int i = 1; i < depth; ++i) {
            link->next = std::make_shared<TestLink>();
            link = std::static_pointer_cast<TestLink>(link->next);
        }
        Archive archive(registry);
        archive.write_object(head.get());
        return archive.bytes();
    };
    // A chain of exactly kMaxObjectDepth links loads; one link more throws too_deep.
    Archive fits = loading(build(Archive::kMaxObjectDepth));
    EXPECT_NE(fits.read_object(), nullptr);
    Archive too_deep = loading(build(Archive::kMaxObjectDepth + 1));
    try {
        too_deep.read_object();
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& error) {
        EXPECT_EQ(error.kind(), ArchiveErrorKind::too_deep);
    }
}

TEST_F(ArchiveTest, IndicesOfClassesAndObjectsAreNumberedTogether) {
    Archive archive(registry);
    TestEmpty empty;
    TestTransformation transformation;
    // Each new class takes the next index before its first object does, which is how classes and
    // objects interleave.
    archive.write_object(&empty);           // class 1, object 2
    archive.write_object(&transformation);  // class 3, object 4
    std::size_t mark = archive.bytes().size();
    archive.write_object(&transformation);
    archive.write_object(&empty);
    TestTransformation another;
    archive.write_object(&another);
    Bytes tail(archive.bytes().begin() + mark, archive.bytes().begin() + mark + 6);
    // Repeats of transformation and empty are bare object indices 4 and 2. another, a new object
    // of the known class 3, gets class tag 3 with the high bit set.
    EXPECT_EQ(tail, (Bytes{0x04, 0x00, 0x02, 0x00, 0x03, 0x80}));
}

}  // namespace
}  // namespace framework
