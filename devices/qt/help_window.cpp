// The help window. Sections:
//   1. the panel browser: Markdown from the library, nothing loaded from outside
//   2. building the window, its focus ring, and its place on the screen
//   3. the views a request asks for
//   4. contents, index and search
#include "devices/qt/help_window.h"

#include "devices/qt/codepage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace pm::qt {

namespace {

constexpr int PANEL_ROLE = Qt::UserRole;
constexpr QSize PREFERRED_SIZE(860, 600);

// The style draws no mark on a list, a tree or the topic that has the
// keyboard, so every part of the window that can have it wears a frame,
// which turns to the highlight colour while it does.
const QString FOCUS_RING = QStringLiteral(
    "QAbstractScrollArea, QLineEdit { border: 2px solid palette(mid); border-radius: 2px; }"
    "QAbstractScrollArea:focus, QLineEdit:focus { border: 2px solid palette(highlight); }");
const QString PANEL_SCHEME = QStringLiteral("panel");

QUrl panelUrl(USHORT id) { return QUrl(PANEL_SCHEME + QLatin1Char(':') + QString::number(id)); }

std::optional<USHORT> panelOfUrl(const QUrl& url)
{
    if (url.scheme() != PANEL_SCHEME)
        return std::nullopt;
    bool ok = false;
    const uint id = url.path().toUInt(&ok);
    if (!ok || id > 0xFFFF)
        return std::nullopt;
    return static_cast<USHORT>(id);
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// ---------------------------------------------------------------------------
// 1. The panel browser
// ---------------------------------------------------------------------------

class PanelBrowser : public QTextBrowser {
public:
    PanelBrowser(const HelpWindow& window, QWidget* parent) : QTextBrowser(parent), window_(window)
    {
        // Links are followed here, and only to panels: anything else in the
        // text is shown and never opened.
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }

    void showPanel(USHORT id) { setSource(panelUrl(id), QTextDocument::MarkdownResource); }

    // The one way anything reaches the document: the library's own panels.
    // Images, style sheets, files and remote addresses all load nothing.
    QVariant loadResource(int type, const QUrl& name) override
    {
        std::optional<USHORT> id = panelOfUrl(name);
        if (type != QTextDocument::MarkdownResource || !id)
            return {};
        std::optional<QString> markdown = window_.panelMarkdown(*id);
        return markdown ? QVariant(*markdown) : QVariant();
    }

private:
    const HelpWindow& window_;
};

// ---------------------------------------------------------------------------
// 2. Building the window
// ---------------------------------------------------------------------------

HelpWindow::HelpWindow(std::function<void()> closed) : closed_(std::move(closed))
{
    contents_ = new QTreeWidget;
    contents_->setHeaderHidden(true);
    contents_->setRootIsDecorated(true);

    indexFilter_ = new QLineEdit;
    indexFilter_->setPlaceholderText(QStringLiteral("Type to filter the index"));
    indexFilter_->setClearButtonEnabled(true);
    index_ = new QListWidget;
    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);

    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Words to find, then Enter"));
    searchResults_ = new QListWidget;
    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(searchField_);
    searchLayout->addWidget(searchResults_);

    tabs_ = new QTabWidget;
    tabs_->addTab(contents_, QStringLiteral("&Contents"));
    tabs_->addTab(indexPage, QStringLiteral("&Index"));
    tabs_->addTab(searchPage, QStringLiteral("&Search"));

    back_ = new QToolButton;
    back_->setText(QStringLiteral("Back"));
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    back_->setToolTip(QStringLiteral("The topic before (Alt+Left)"));
    forward_ = new QToolButton;
    forward_->setText(QStringLiteral("Forward"));
    forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    forward_->setToolTip(QStringLiteral("The next topic again (Alt+Right)"));
    for (QToolButton* button : {back_, forward_}) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setEnabled(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    browser_ = new PanelBrowser(*this, nullptr);
    // What a screen reader calls each part; the panel shown is named by
    // its title (panelShown).
    contents_->setAccessibleName(QStringLiteral("Contents"));
    indexFilter_->setAccessibleName(QStringLiteral("Filter the index"));
    index_->setAccessibleName(QStringLiteral("Index"));
    searchField_->setAccessibleName(QStringLiteral("Words to find"));
    searchResults_->setAccessibleName(QStringLiteral("Topics found"));
    browser_->setAccessibleName(QStringLiteral("Topic"));

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addStretch();
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(browser_);

    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 580});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    setStyleSheet(FOCUS_RING);
    resize(PREFERRED_SIZE);

    connect(contents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !syncing_)
            showPanel(static_cast<USHORT>(item->data(0, PANEL_ROLE).toUInt()));
    });
    // Choosing a tab (Alt+C, Alt+I, Alt+S) takes the keyboard there.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        QWidget* first[] = {contents_, indexFilter_, searchField_};
        first[tab]->setFocus();
    });
    connect(indexFilter_, &QLineEdit::textChanged, this, &HelpWindow::filterIndex);
    connect(indexFilter_, &QLineEdit::returnPressed, this, &HelpWindow::openIndexEntry);
    connect(searchField_, &QLineEdit::returnPressed, this, &HelpWindow::search);
    for (QListWidget* list : {index_, searchResults_}) {
        auto open = [this](QListWidgetItem* item) {
            if (item)
                showPanel(static_cast<USHORT>(item->data(PANEL_ROLE).toUInt()));
        };
        connect(list, &QListWidget::itemActivated, this, open);
        connect(list, &QListWidget::itemClicked, this, open);
    }
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (std::optional<USHORT> id = panelOfUrl(url))
            showPanel(*id);
    });
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        if (std::optional<USHORT> id = panelOfUrl(url))
            panelShown(*id);
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backKey, &QShortcut::activated, browser_, &QTextBrowser::backward);
    auto* forwardKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forwardKey, &QShortcut::activated, browser_, &QTextBrowser::forward);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

// The whole window, its decoration included, on the screen it opens on:
// at its first showing smaller than the screen and in its middle, leaving
// room for a decoration not yet known; later only brought back inside
// where it reaches past an edge, and made to fit if it is larger.
void HelpWindow::keepOnScreen()
{
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    if (!placed_) {
        placed_ = true;
        resize(PREFERRED_SIZE.boundedTo(room.size() * 9 / 10));
        move(room.center() - QPoint(width() / 2, height() / 2));
    }
    const QSize decoration = frameGeometry().size() - size();
    if (frameGeometry().width() > room.width() || frameGeometry().height() > room.height())
        resize(size().boundedTo(room.size() - decoration));
    const QRect frame = frameGeometry();
    const int x = std::clamp(frame.x(), room.left(), room.right() + 1 - frame.width());
    const int y = std::clamp(frame.y(), room.top(), room.bottom() + 1 - frame.height());
    if (x != frame.x() || y != frame.y())
        move(x, y);
}

// Closing only hides the window: the next request shows it again, where
// the user left it.
void HelpWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (closed_)
        closed_();
}

// ---------------------------------------------------------------------------
// 3. The views
// ---------------------------------------------------------------------------

void HelpWindow::showRequest(const HelpRequest& request)
{
    setWindowTitle(fromProgramText(request.title));
    if (request.library != library_ || request.showPanelIds != showPanelIds_)
        useLibrary(request);
    switch (request.view) {
    case HelpRequest::View::Contents:
        tabs_->setCurrentIndex(0);
        if (contents_->topLevelItemCount() > 0) {
            QTreeWidgetItem* first = contents_->topLevelItem(0);
            if (contents_->currentItem() == first)
                showPanel(static_cast<USHORT>(first->data(0, PANEL_ROLE).toUInt()));
            contents_->setCurrentItem(first);
        }
        contents_->setFocus();
        break;
    case HelpRequest::View::Index:
        tabs_->setCurrentIndex(1);
        indexFilter_->clear();
        indexFilter_->setFocus();
        break;
    case HelpRequest::View::Panel:
    case HelpRequest::View::Using:
        if (request.view == HelpRequest::View::Using)
            usingHelp_ = request.panel;
        showPanel(request.panel.id);
        browser_->setFocus();
        break;
    }
    keepOnScreen();
    show();
    raise();
    activateWindow();
}

void HelpWindow::useLibrary(const HelpRequest& request)
{
    library_ = request.library;
    showPanelIds_ = request.showPanelIds;
    browser_->clearHistory();
    fillContents();
    fillIndex();
    searchResults_->clear();
}

const HelpPanel* HelpWindow::findPanel(USHORT id) const
{
    if (usingHelp_ && usingHelp_->id == id)
        return &*usingHelp_;
    return library_ ? library_->panel(id) : nullptr;
}

QString HelpWindow::panelTitle(USHORT id) const
{
    const HelpPanel* panel = findPanel(id);
    if (!panel)
        return {};
    QString title = fromUtf8(panel->title);
    return showPanelIds_ ? QString::number(id) + QStringLiteral("  ") + title : title;
}

std::optional<QString> HelpWindow::panelMarkdown(USHORT id) const
{
    if (!findPanel(id))
        return std::nullopt;
    const HelpPanel* panel = findPanel(id);
    return QStringLiteral("# ") + panelTitle(id) + QStringLiteral("\n\n") + fromUtf8(panel->body) + QLatin1Char('\n');
}

void HelpWindow::showPanel(USHORT id)
{
    if (panelMarkdown(id))
        browser_->showPanel(id);
}

// Whichever way a panel came up (contents, index, link, back), the
// contents tree marks it, without showing it a second time.
void HelpWindow::panelShown(USHORT id)
{
    browser_->setAccessibleName(panelTitle(id));
    syncing_ = true;
    QTreeWidgetItemIterator it(contents_);
    for (; *it; ++it) {
        if ((*it)->data(0, PANEL_ROLE).toUInt() == id) {
            contents_->setCurrentItem(*it);
            break;
        }
    }
    syncing_ = false;
}

// ---------------------------------------------------------------------------
// 4. Contents, index and search
// ---------------------------------------------------------------------------

void HelpWindow::fillContents()
{
    syncing_ = true;
    contents_->clear();
    // The parents of the entry being added, one per level above it.
    std::vector<QTreeWidgetItem*> parents;
    for (const HelpContentsEntry& entry : library_->contents) {
        parents.resize(static_cast<std::size_t>(entry.level - 1));
        auto* item = parents.empty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
        item->setText(0, panelTitle(entry.panel));
        item->setData(0, PANEL_ROLE, entry.panel);
        parents.push_back(item);
    }
    contents_->expandToDepth(0);
    syncing_ = false;
}

void HelpWindow::fillIndex()
{
    index_->clear();
    for (const HelpIndexEntry& entry : library_->index) {
        auto* item = new QListWidgetItem(fromUtf8(entry.term), index_);
        item->setData(PANEL_ROLE, entry.panel);
    }
    if (index_->count() > 0)
        index_->setCurrentRow(0);
}

// Keeps the terms that contain the text; the first that begins with it is
// the one Enter opens, else the first kept.
void HelpWindow::filterIndex(const QString& text)
{
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    QListWidgetItem* firstBeginning = nullptr;
    for (int row = 0; row < index_->count(); ++row) {
        QListWidgetItem* item = index_->item(row);
        const bool shown = item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
        if (shown && !firstBeginning && item->text().startsWith(wanted, Qt::CaseInsensitive))
            firstBeginning = item;
    }
    index_->setCurrentItem(firstBeginning ? firstBeginning : first);
}

void HelpWindow::openIndexEntry()
{
    if (QListWidgetItem* item = index_->currentItem(); item && !item->isHidden())
        showPanel(static_cast<USHORT>(item->data(PANEL_ROLE).toUInt()));
}

// Every panel whose title or text holds all the words, in the order of the
// library; the first of them is shown at once.
void HelpWindow::search()
{
    searchResults_->clear();
    const QStringList words = searchField_->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    for (const HelpPanel& panel : library_->panels) {
        const QString text = fromUtf8(panel.title) + QLatin1Char('\n') + fromUtf8(panel.body);
        const bool found = std::all_of(words.begin(), words.end(),
                                       [&](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
        if (found) {
            auto* item = new QListWidgetItem(panelTitle(panel.id), searchResults_);
            item->setData(PANEL_ROLE, panel.id);
        }
    }
    if (searchResults_->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("No topic holds these words."), searchResults_);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    searchResults_->setCurrentRow(0);
    searchResults_->setFocus();
    showPanel(static_cast<USHORT>(searchResults_->item(0)->data(PANEL_ROLE).toUInt()));
}

}  // namespace pm::qt
