/*
 * Lays out collapsible pages in a scroll area: each page is a frame with a checkable header button
 * above its content, inserted before a trailing stretch that keeps the pages packed at the top.
 * pages_ records each page by index, and the header's checked state is the expanded state,
 * mirrored in its arrow and in the content's visibility.
 */
#include "app/rollup.h"

#include "app/command_ids.h"

#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

RollupCtrl::RollupCtrl(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QString::number(kRollupId));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    body_ = new QWidget;
    layout_ = new QVBoxLayout(body_);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(3);
    // The stretch stays last; add_page inserts before it at count() - 1.
    layout_->addStretch(1);
    setWidget(body_);
}

int RollupCtrl::add_page(const QString& title, QWidget* content, bool expanded) {
    auto* frame = new QFrame(body_);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* header = new QToolButton(frame);
    header->setText(title);
    header->setCheckable(true);
    header->setChecked(expanded);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet("QToolButton { font-weight: bold; text-align: left; }");
    column->addWidget(header);
    content->setParent(frame);
    column->addWidget(content);
    content->setVisible(expanded);
    layout_->insertWidget(layout_->count() - 1, frame);
    const int index = int(pages_.size());
    pages_.push_back({frame, header, content});
    // The index is captured by value, so it stays valid because pages are only appended and both
    // removals clear pages_ whole.
    connect(header, &QToolButton::toggled, this, [this, index](bool on) { set_expanded(index, on); });
    return index;
}

void RollupCtrl::remove_all_pages() {
    for (Page& page : pages_) {
        layout_->removeWidget(page.frame);
        // Deleting the frame also deletes the header and content it parents.
        delete page.frame;
    }
    pages_.clear();
}

std::vector<QWidget*> RollupCtrl::release_all_pages() {
    std::vector<QWidget*> contents;
    for (Page& page : pages_) {
        page.content->hide();
        // Content is reparented before its frame is deleted, so it survives the deletion.
        page.content->setParent(this);
        contents.push_back(page.content);
        layout_->removeWidget(page.frame);
        delete page.frame;
    }
    pages_.clear();
    return contents;
}

QWidget* RollupCtrl::page_content(int index) const { return pages_.at(std::size_t(index)).content; }
QString RollupCtrl::page_title(int index) const { return pages_.at(std::size_t(index)).header->text(); }
bool RollupCtrl::is_expanded(int index) const { return pages_.at(std::size_t(index)).header->isChecked(); }

void RollupCtrl::set_expanded(int index, bool expanded) {
    Page& page = pages_.at(std::size_t(index));
    // When called from the toggled signal the header already matches, so only the arrow and
    // content change.
    if (page.header->isChecked() != expanded) page.header->setChecked(expanded);
    page.header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    page.content->setVisible(expanded);
}

void RollupCtrl::expand_all(bool expanded) {
    for (int i = 0; i < page_count(); ++i) set_expanded(i, expanded);
}

}  // namespace app
