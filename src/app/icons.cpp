/*
 * Paints the toolbar icons, the application icon and the splash picture with QPainter, so no image
 * files are needed. command_icon picks one drawing helper per command id and paints it into a
 * fresh transparent 32 × 32 pixmap; application_icon reuses the sphere at twice the scale. The
 * helpers share the ink and blue colours and the ball_gradient shading. They change the pen, brush
 * and sometimes the transform without restoring them, so each expects a painter of its own that is
 * dropped right after it draws.
 */
#include "app/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/command_ids.h"

namespace app {

namespace {

// Every helper's coordinates assume this 32-unit square; application_icon reaches 64 pixels by
// scaling the painter by 2 rather than by changing the helpers.
constexpr int kSize = 32;
const QColor kInk(40, 48, 60);
const QColor kBlue(70, 120, 200);
const QColor kOrange(235, 150, 40);

// The gradient's centre sits up and left of the ball by 0.35 radius, which puts the highlight at
// the upper left. Its radius is 1.3 times the ball's, so the far rim falls past the gradient's end
// and takes the darkest colour. For radius 12 at (16, 16), the centre is (11.8, 11.8) and the
// gradient radius is 15.6.
QRadialGradient ball_gradient(const QPointF& centre, double radius, const QColor& colour) {
    QRadialGradient g(centre + QPointF(-radius * 0.35, -radius * 0.35), radius * 1.3);
    g.setColorAt(0.0, colour.lighter(170));
    g.setColorAt(1.0, colour.darker(150));
    return g;
}

void draw_sphere(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    // The radius of 12 leaves a 4-pixel margin on each side of the 32-unit canvas.
    p.setBrush(ball_gradient({16, 16}, 12, kBlue));
    p.drawEllipse(QPointF(16, 16), 12, 12);
}

void draw_box(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    // The box is three quadrilaterals that share edges: a 16 × 16 front square, plus a top and a
    // side pushed back by (7, −6) to suggest depth.
    const QPointF front[4] = {{5, 11}, {21, 11}, {21, 27}, {5, 27}};
    const QPointF top[4] = {{5, 11}, {12, 5}, {28, 5}, {21, 11}};
    const QPointF side[4] = {{21, 11}, {28, 5}, {28, 21}, {21, 27}};
    // Light top, mid front and dark side shading make the light seem to come from above.
    p.setBrush(kBlue);
    p.drawPolygon(front, 4);
    p.setBrush(kBlue.lighter(140));
    p.drawPolygon(top, 4);
    p.setBrush(kBlue.darker(130));
    p.drawPolygon(side, 4);
}

void draw_torus(QPainter& p) {
    QPainterPath ring;
    ring.addEllipse(QPointF(16, 16), 13, 9);
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 15), 6, 3.5);
    p.setPen(QPen(kInk, 1));
    p.setBrush(ball_gradient({16, 16}, 13, kBlue));
    // Subtracting the hole leaves it transparent instead of painting over it. The hole sits one
    // unit higher and flatter than the ring, which hints at perspective.
    p.drawPath(ring.subtracted(hole));
}

void draw_cylinder(QPainter& p, bool cone) {
    p.setPen(QPen(kInk, 1.2));
    // The horizontal gradient peaks at 40 %, which puts a highlight just left of centre across the
    // whole body.
    QLinearGradient g(4, 0, 28, 0);
    g.setColorAt(0.0, kBlue.darker(130));
    g.setColorAt(0.4, kBlue.lighter(150));
    g.setColorAt(1.0, kBlue.darker(150));
    p.setBrush(g);
    QPainterPath body;
    // Both shapes trace the lower half of the base ellipse (rect 5, 21, 22 × 8). The cone's arc
    // runs from 0° with a −180° sweep; the cylinder's runs from 180° with a +180° sweep. Each ends
    // up closing the outline on the near side of the base.
    if (cone) {
        body.moveTo(16, 3);
        body.lineTo(27, 25);
        body.arcTo(QRectF(5, 21, 22, 8), 0, -180);
        body.closeSubpath();
    } else {
        body.moveTo(5, 7);
        body.lineTo(5, 25);
        body.arcTo(QRectF(5, 21, 22, 8), 180, 180);
        body.lineTo(27, 7);
        body.closeSubpath();
    }
    p.drawPath(body);
    if (!cone) {
        // The lid ellipse is centred at y = 7, where the body's straight top edge runs, and it is
        // drawn after the body so it covers that edge.
        p.setBrush(kBlue.lighter(160));
        p.drawEllipse(QRectF(5, 3, 22, 8));
    }
}

void draw_bulb(QPainter& p, bool spot) {
    p.setPen(QPen(kInk, 1));
    // The beam is drawn first and without a pen, so the lamp housing drawn next sits on top of it.
    // The beam's alpha fades from 220 at the housing to 40 at the bottom.
    if (spot) {
        QPainterPath beam;
        beam.moveTo(14, 14);
        beam.lineTo(4, 30);
        beam.lineTo(28, 30);
        beam.closeSubpath();
        QLinearGradient g(0, 14, 0, 30);
        g.setColorAt(0, QColor(255, 230, 120, 220));
        g.setColorAt(1, QColor(255, 230, 120, 40));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawPath(beam);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(90, 90, 100));
        const QPointF can[4] = {{9, 3}, {21, 3}, {19, 14}, {11, 14}};
        p.drawPolygon(can, 4);
        return;
    }
    // The eight rays are 45° apart around the bulb centre (16, 14). They run from 9 to 13 units
    // out, which is beyond the bulb's radius of 7. save/restore keeps each rotation from adding to
    // the next.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(16, 14);
        p.rotate(i * 45.0);
        p.setPen(QPen(kOrange, 1.6));
        p.drawLine(QPointF(0, 9), QPointF(0, 13));
        p.restore();
    }
    p.setBrush(ball_gradient({16, 14}, 7, QColor(255, 215, 60)));
    p.drawEllipse(QPointF(16, 14), 7, 7);
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(13, 21, 6, 6));
}

// d is the unit direction and n its perpendicular. The head's tip is 2 units past `to`, and its
// base is 5 units back with a half-width of 4. For (16, 16)→(28, 16), the head is (30, 16), (23,
// 20), (23, 12). `from` and `to` must differ, because their distance is the divisor.
void draw_arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& colour) {
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    const QPointF head[3] = {to + d * 2, to - d * 5 + n * 4, to - d * 5 - n * 4};
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head, 3);
}

void draw_translate(QPainter& p) {
    draw_arrow(p, {16, 16}, {28, 16}, QColor(210, 50, 50));
    draw_arrow(p, {16, 16}, {16, 4}, QColor(50, 160, 60));
    draw_arrow(p, {16, 16}, {6, 26}, QColor(50, 90, 210));
}

void draw_rotate(QPainter& p) {
    p.setPen(QPen(kBlue, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc takes angles in sixteenths of a degree. The arc starts at 30° and sweeps 280°, which
    // leaves an 80° gap at the upper right where the arrowhead polygon sits.
    p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 280 * 16);
    const QPointF head[3] = {{27, 9}, {20, 11}, {26, 17}};
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head, 3);
}

void draw_scale(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue.lighter(160));
    // The solid small square and the dashed large square share the lower-left corner (4, 26). The
    // arrow points from the small one toward the large one's far corner.
    p.drawRect(QRectF(4, 14, 12, 12));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlue, 1.4, Qt::DashLine));
    p.drawRect(QRectF(4, 4, 22, 22));
    draw_arrow(p, {14, 16}, {25, 5}, kOrange);
}

void draw_align(QPainter& p) {
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(235, 238, 245));
    // The two lines split the square into four quarters. The yellow outline marks the lower-right
    // one.
    p.drawRect(QRectF(3, 3, 26, 26));
    p.drawLine(QPointF(16, 3), QPointF(16, 29));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    p.setPen(QPen(QColor(230, 200, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(17.5, 17.5, 10, 10));
}

void draw_material(QPainter& p) {
    const QColor swatches[3] = {QColor(210, 60, 60), QColor(60, 170, 80), QColor(60, 110, 210)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kInk, 1));
        // The ball centres are x = 10, 16, 22, and y alternates 12, 17, 12 through i % 2. Later
        // balls overlap earlier ones.
        p.setBrush(ball_gradient({10.0 + 6 * i, 12.0 + 5 * (i % 2)}, 7, swatches[i]));
        p.drawEllipse(QPointF(10.0 + 6 * i, 12.0 + 5 * (i % 2)), 7, 7);
    }
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(6, 28), QPointF(26, 28));
}

void draw_settings(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(150, 155, 165));
    QPainterPath gear;
    // The teeth reach from 8 to 14 units out and are drawn before the disc of radius 10, which
    // covers their inner ends. The centre hole is painted with an opaque pale colour rather than
    // cut out.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(16, 16);
        p.rotate(i * 45.0);
        p.drawRect(QRectF(-2.5, -14, 5, 6));
        p.restore();
    }
    p.drawEllipse(QPointF(16, 16), 10, 10);
    p.setBrush(QColor(235, 238, 245));
    p.drawEllipse(QPointF(16, 16), 4, 4);
}

void draw_render(QPainter& p, bool quick) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(3, 9, 20, 16), 3, 3);
    const QPointF lens[4] = {{23, 13}, {29, 9}, {29, 25}, {23, 21}};
    p.drawPolygon(lens, 4);
    // The quick variant adds a lightning bolt over the camera; the plain one adds a red dot on the
    // body.
    p.setBrush(quick ? QColor(255, 200, 40) : QColor(220, 60, 60));
    if (quick) {
        const QPointF bolt[6] = {{13, 3}, {7, 17}, {12, 17}, {9, 30}, {19, 13}, {13, 13}};
        p.drawPolygon(bolt, 6);
    } else {
        p.drawEllipse(QPointF(13, 17), 4, 4);
    }
}

// A curved arrow turning back (undo) or forward (redo).
void draw_history(QPainter& p, bool forward) {
    // translate(32) followed by scale(−1, 1) maps x to 32 − x, so redo is undo mirrored left to
    // right; the head's tip (3, 14) becomes (29, 14). The transform is not restored, which relies
    // on the painter being discarded afterwards.
    if (forward) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(QColor(40, 90, 170), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(9, 13);
    path.cubicTo(QPointF(18, 7), QPointF(29, 12), QPointF(26, 22));
    path.cubicTo(QPointF(24, 27), QPointF(19, 28), QPointF(15, 27));
    p.drawPath(path);
    p.setPen(QPen(QColor(40, 90, 170), 1.0));
    p.setBrush(QColor(40, 90, 170));
    const QPointF head[3] = {{3, 14}, {12, 6}, {13, 19}};
    p.drawPolygon(head, 3);
}

}  // namespace

// Unknown ids return a null QIcon and never wrap the pixmap; CMainFrame::add_command checks isNull
// before setting the icon. Each call paints a new pixmap.
QIcon command_icon(int command_id) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (command_id) {
        case kCmdSphere: draw_sphere(p); break;
        case kCmdBox: draw_box(p); break;
        case kCmdTorus: draw_torus(p); break;
        case kCmdCylinder: draw_cylinder(p, false); break;
        case kCmdCone: draw_cylinder(p, true); break;
        case kCmdPointLight: draw_bulb(p, false); break;
        case kCmdSpotLight: draw_bulb(p, true); break;
        case kCmdTranslation: draw_translate(p); break;
        case kCmdRotation: draw_rotate(p); break;
        case kCmdScale: draw_scale(p); break;
        case kCmdAlignView: draw_align(p); break;
        case kCmdMaterialEditor: draw_material(p); break;
        case kCmdSceneSettings: draw_settings(p); break;
        case kCmdRender: draw_render(p, false); break;
        case kCmdQuickRender: draw_render(p, true); break;
        case kCmdUndo: draw_history(p, false); break;
        case kCmdRedo: draw_history(p, true); break;
        default: return {};
    }
    return QIcon(pixmap);
}

QIcon application_icon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by 2 lets the 32-unit sphere fill the 64-pixel pixmap.
    p.scale(2, 2);
    draw_sphere(p);
    return QIcon(pixmap);
}

QPixmap splash_pixmap() {
    // No transparent fill is needed, because the sky gradient covers the whole rect.
    QPixmap pixmap(480, 260);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(30, 40, 70));
    sky.setColorAt(1, QColor(90, 120, 170));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(Qt::NoPen);
    // The large red ball sits to the right; the small green one overlaps its lower left.
    p.setBrush(ball_gradient({360, 130}, 70, QColor(200, 70, 50)));
    p.drawEllipse(QPointF(360, 130), 70, 70);
    p.setBrush(ball_gradient({270, 190}, 32, QColor(60, 160, 90)));
    p.drawEllipse(QPointF(270, 190), 32, 32);
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(28, 60, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, "Quorvane");
    QFont sub = p.font();
    sub.setPointSize(11);
    sub.setBold(false);
    p.setFont(sub);
    // The subtitle is longer than the title: it takes the splash's whole width (and a second
    // line, should a large font need one).
    const QRectF line(30, 120, pixmap.width() - 2 * 30, 44);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               "Scene modeller and photon-mapping ray tracer");
    // The version line sits near the bottom edge, inside the same 30-pixel side margins as the
    // subtitle.
    p.drawText(QRectF(30, 215, pixmap.width() - 2 * 30, 24), Qt::AlignLeft | Qt::AlignVCenter,
               "Version 1.0");
    return pixmap;
}

}  // namespace app
