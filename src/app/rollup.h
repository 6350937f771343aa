#pragma once
// A column of collapsible, titled pages: the option panels of the selected object.

#include <QScrollArea>
#include <QString>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace app {

class RollupCtrl : public QScrollArea {
    Q_OBJECT
public:
    explicit RollupCtrl(QWidget* parent = nullptr);

    // Adds a page titled title holding content (the roll-up takes ownership); returns its index.
    int add_page(const QString& title, QWidget* content, bool expanded = true);
    void remove_all_pages();
    // Removes every page but keeps the contents: each is hidden, handed back to the roll-up as
    // its parent and returned, so that the panels' windows outlive their pages.
    std::vector<QWidget*> release_all_pages();
    int page_count() const { return int(pages_.size()); }
    QWidget* page_content(int index) const;
    QString page_title(int index) const;
    bool is_expanded(int index) const;
    void set_expanded(int index, bool expanded);
    void expand_all(bool expanded);

private:
    struct Page {
        QWidget* frame;
        QToolButton* header;
        QWidget* content;
    };
    QWidget* body_;
    QVBoxLayout* layout_;
    std::vector<Page> pages_;
};

}  // namespace app
