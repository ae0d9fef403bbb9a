/*
 * Builds the hot folder window: each row is a framed grid with an activation switch, the folder's
 * name and parent path, a status, a delete button and a progress bar. The window keeps the rows in
 * a map by item id and stacks them in a scroll area's vertical layout that always ends with a
 * spacer. The list's signals add, remove and update rows. Row clicks pass through two signal
 * mappers that attach the row's item id and hand it back to the list. The constructor first builds
 * rows for the items already in the list, then connects to its signals.
 */
#include "kVR_Tarvel_HotfolderListWidget.h"

#include "kVR_Tarvel_HotfolderList.h"

#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// --- Row ---

kVR_Tarvel_HotfolderItemWidget::kVR_Tarvel_HotfolderItemWidget(QWidget *parent,
                                                               Qt::WindowFlags flags)
    : QFrame(parent, flags)
{
    setObjectName(QStringLiteral("kVR_Tarvel_HotfolderItemWidget"));
    resize(499, 124);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    cbxIsActive = new QCheckBox(this);
    cbxIsActive->setObjectName(QStringLiteral("cbxIsActive"));
    lblName = new QLabel(tr("Name:"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    stxName = new QLabel(this);
    stxName->setObjectName(QStringLiteral("stxName"));
    lblPath = new QLabel(tr("Path:"), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    stxPath = new kVR_Tarvel_ElidedLabel(this);
    stxPath->setObjectName(QStringLiteral("stxPath"));
    stxPath->setElideMode(Qt::ElideMiddle);
    lblStatus = new QLabel(tr("Status:"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    stxStatus = new kVR_Tarvel_ElidedLabel(this);
    stxStatus->setObjectName(QStringLiteral("stxStatus"));
    stxStatus->setElideMode(Qt::ElideMiddle);
    QFont italic = font();
    italic.setItalic(true);
    lblStatus->setFont(italic);
    stxStatus->setFont(italic);
    tbnDelete = new QToolButton(this);
    tbnDelete->setObjectName(QStringLiteral("tbnDelete"));
    tbnDelete->setText(tr("Delete"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    grid->addWidget(cbxIsActive, 0, 0);
    grid->addWidget(lblName, 0, 1);
    grid->addWidget(stxName, 0, 2);
    grid->addWidget(lblPath, 1, 1);
    grid->addWidget(stxPath, 1, 2);
    grid->addWidget(lblStatus, 2, 1);
    grid->addWidget(stxStatus, 2, 2);
    // The delete button spans columns 0 and 1, so it sits under the switch and the labels; the
    // progress bar shares column 2 with the texts.
    grid->addWidget(tbnDelete, 3, 0, 1, 2);
    grid->addWidget(progressBar, 3, 2);
    // Only column 2 stretches, so extra width goes to the name, the elided path and status, and
    // the progress bar.
    grid->setColumnStretch(2, 1);

    // clicked is sent only on a user click, not on setChecked, so setActiveLook and
    // setActiveChecked never send isActiveClicked back to the window.
    connect(cbxIsActive, &QCheckBox::clicked, this,
            &kVR_Tarvel_HotfolderItemWidget::isActiveClicked);
    connect(tbnDelete, &QToolButton::clicked, this,
            &kVR_Tarvel_HotfolderItemWidget::deleteClicked);
    // A new row starts inactive: no background, switch unchecked, delete enabled.
    setActiveLook(false);
}

kVR_Tarvel_HotfolderItemWidget::~kVR_Tarvel_HotfolderItemWidget() = default;

bool kVR_Tarvel_HotfolderItemWidget::isActiveChecked() const
{
    return cbxIsActive->isChecked();
}

void kVR_Tarvel_HotfolderItemWidget::setActiveChecked(bool checked)
{
    cbxIsActive->setChecked(checked);
}

void kVR_Tarvel_HotfolderItemWidget::setActiveLook(bool active)
{
    setStyleSheet(active ? QStringLiteral("background-color: white;")
                         : QStringLiteral("background-color: none;"));
    // Deleting an active hot folder is blocked here, and catchItemDeleteClicked checks for it as
    // well.
    tbnDelete->setEnabled(!active);
    cbxIsActive->setChecked(active);
}

void kVR_Tarvel_HotfolderItemWidget::setName(const QString &name)
{
    // An empty name shows "---", the same placeholder setPath uses.
    stxName->setText(name.isEmpty() ? QStringLiteral("---") : name);
}

void kVR_Tarvel_HotfolderItemWidget::setPath(const QString &path)
{
    stxPath->setFullText(path.isEmpty() ? QStringLiteral("---") : path);
}

void kVR_Tarvel_HotfolderItemWidget::setProgress(double progressFraction)
{
    // The fraction is scaled to the bar's 0 to 100 range and rounded; for example, 0.456 gives
    // 45.6, shown as 46.
    progressBar->setValue(int(std::round(progressFraction * 100.0)));
}

void kVR_Tarvel_HotfolderItemWidget::setStatus(const QString &status)
{
    stxStatus->setFullText(status);
    // The reason of a failure may be cut out by the ellipsis of a narrow
    // row; the whole status shows when the pointer rests on it.
    stxStatus->setToolTip(status);
}

// --- Window ---

kVR_Tarvel_HotfolderListWidget::kVR_Tarvel_HotfolderListWidget(kVR_Tarvel_HotfolderList *list,
                                                               QWidget *parent,
                                                               Qt::WindowFlags flags)
    : QWidget(parent, flags),
      list(list),
      activeClickMapper(new QSignalMapper(this)),
      deleteClickMapper(new QSignalMapper(this))
{
    setObjectName(QStringLiteral("kVR_Tarvel_HotfolderListWidget"));
    resize(499, 230);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // With no horizontal scroll bar, a narrow window narrows the rows, and the elided labels
    // shorten their text in the middle.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    vly = new QVBoxLayout(contents);
    vly->setObjectName(QStringLiteral("vly"));
    vly->setSpacing(6);
    vly->setContentsMargins(11, 11, 11, 11);
    // The expanding spacer takes up the leftover height, so the rows stay at the top;
    // catchItemAdded inserts each new row just before it.
    vly->addItem(new QSpacerItem(10, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(contents);
    verticalLayout->addWidget(scrollArea);

    // Without a list the window stays empty, and the click handlers check the list before using
    // it.
    if (!list)
        return;
    // Existing items get their rows before the connections are made, so each item appears once. A
    // later itemAdded for an id that already has a row replaces that row.
    for (auto it = list->items().cbegin(); it != list->items().cend(); ++it)
        catchItemAdded(it.key());
    using W = kVR_Tarvel_HotfolderListWidget;
    using L = kVR_Tarvel_HotfolderList;
    connect(list, &L::itemAdded, this, &W::catchItemAdded);
    connect(list, &L::itemRemoved, this, &W::catchItemRemoved);
    connect(list, &L::itemActiveChanged, this, &W::catchItemActiveChanged);
    connect(list, &L::itemProgressChanged, this, &W::catchItemProgressChanged);
    connect(list, &L::itemStatusChanged, this, &W::catchItemStatusChanged);
    // mappedInt carries the id that catchItemAdded gave the sending row through setMapping.
    connect(activeClickMapper, &QSignalMapper::mappedInt, this, &W::catchItemActiveClicked);
    connect(deleteClickMapper, &QSignalMapper::mappedInt, this, &W::catchItemDeleteClicked);
}

kVR_Tarvel_HotfolderListWidget::~kVR_Tarvel_HotfolderListWidget() = default;

QList<kVR_Tarvel_HotfolderItemWidget *> kVR_Tarvel_HotfolderListWidget::rowsInOrder() const
{
    QList<kVR_Tarvel_HotfolderItemWidget *> ordered;
    for (int i = 0; i < vly->count(); ++i) {
        // The spacer has no widget, so the cast gives null and the spacer is skipped.
        if (auto *row = qobject_cast<kVR_Tarvel_HotfolderItemWidget *>(vly->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

void kVR_Tarvel_HotfolderListWidget::closeEvent(QCloseEvent *event)
{
    emit isClosing();
    QWidget::closeEvent(event);
}

void kVR_Tarvel_HotfolderListWidget::catchItemActiveClicked(int itemId)
{
    kVR_Tarvel_HotfolderItemWidget *r = row(itemId);
    if (!list || !r)
        return;
    // The checkbox has already toggled by this point, so its state is the one the user asked for.
    const bool wanted = r->isActiveChecked();
    list->setItemIsActive(itemId, wanted);
    // The switch shows what the item is: a refused activation unchecks it,
    // a deactivation keeps it checked until the worker has stopped.
    if (kVR_Tarvel_HotfolderItemWidget *after = row(itemId))
        after->setActiveChecked(list->isItemActive(itemId));
}

void kVR_Tarvel_HotfolderListWidget::catchItemDeleteClicked(int itemId)
{
    // A delete click on an active item, or on an id the list no longer has as active, is passed on
    // only when the item is inactive; otherwise nothing happens.
    if (list && !list->isItemActive(itemId))
        list->removeItem(itemId);
}

void kVR_Tarvel_HotfolderListWidget::catchItemAdded(int itemId)
{
    // The stale row is dropped first, so the map and the layout never hold two rows for one id.
    if (rows.contains(itemId))
        catchItemRemoved(itemId);
    // The row is created without a parent; insertWidget below reparents it to the scroll area's
    // contents.
    auto *r = new kVR_Tarvel_HotfolderItemWidget(nullptr, Qt::WindowFlags());
    rows.insert(itemId, r);
    const QString input = list ? list->inputFolderPath(itemId) : QString();
    const QFileInfo info(input);
    // Name and path are shown only when the input is an existing folder. For "/data/in" the name
    // is "in" and the path is "/data", the canonical parent folder. Any other input shows "---"
    // twice.
    const bool exists = !input.isEmpty() && info.isDir();
    r->setName(exists ? info.fileName() : QString());
    r->setPath(exists ? info.canonicalPath() : QString());
    activeClickMapper->setMapping(r, itemId);
    deleteClickMapper->setMapping(r, itemId);
    connect(r, &kVR_Tarvel_HotfolderItemWidget::isActiveClicked, activeClickMapper,
            QOverload<>::of(&QSignalMapper::map));
    connect(r, &kVR_Tarvel_HotfolderItemWidget::deleteClicked, deleteClickMapper,
            QOverload<>::of(&QSignalMapper::map));
    // Before the spacer at the end.
    vly->insertWidget(vly->count() - 1, r);
}

void kVR_Tarvel_HotfolderListWidget::catchItemRemoved(int itemId)
{
    // take removes the entry from the map; an unknown id gives null and nothing else happens.
    kVR_Tarvel_HotfolderItemWidget *r = rows.take(itemId);
    if (!r)
        return;
    vly->removeWidget(r);
    // The mappings are removed so that a click arriving later cannot be mapped to an id that was
    // reused.
    activeClickMapper->removeMappings(r);
    deleteClickMapper->removeMappings(r);
    // Its own click may be on the stack.
    r->hide();
    r->deleteLater();
}

void kVR_Tarvel_HotfolderListWidget::catchItemActiveChanged(int itemId, bool isActive)
{
    // Updates for ids without a row are dropped, as in the two handlers below.
    if (kVR_Tarvel_HotfolderItemWidget *r = row(itemId))
        r->setActiveLook(isActive);
}

void kVR_Tarvel_HotfolderListWidget::catchItemProgressChanged(int itemId, double progressFraction)
{
    if (kVR_Tarvel_HotfolderItemWidget *r = row(itemId))
        r->setProgress(progressFraction);
}

void kVR_Tarvel_HotfolderListWidget::catchItemStatusChanged(int itemId, const QString &status)
{
    if (kVR_Tarvel_HotfolderItemWidget *r = row(itemId))
        r->setStatus(status);
}
