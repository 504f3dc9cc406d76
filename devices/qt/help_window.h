// The help window: one per help instance, not modal, reused and raised by
// every request. Contents as a tree, the index as a sorted list with a
// filter field, a full-text search, and the panel text rendered by Qt's
// Markdown support with links between panels, back and forward. The part
// that has the keyboard shows a ring, and the window stays on the screen.
//
// The library's text reaches the screen as text only: the browser loads no
// resource of any kind (no images, files or network), and only links to the
// library's own panels are followed.
#pragma once

#include "platform/device.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pm::qt {

class PanelBrowser;

class HelpWindow : public QWidget {
public:
    // `closed` runs whenever the user closes the window.
    explicit HelpWindow(std::function<void()> closed);

    void showRequest(const HelpRequest& request);

    // The panel's Markdown as the browser shows it: its title as a heading,
    // then its text. Nothing for a panel the library does not have.
    std::optional<QString> panelMarkdown(USHORT id) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void keepOnScreen();
    void useLibrary(const HelpRequest& request);
    void fillContents();
    void fillIndex();
    void showPanel(USHORT id);
    void panelShown(USHORT id);
    void filterIndex(const QString& text);
    void openIndexEntry();
    void search();
    const HelpPanel* findPanel(USHORT id) const;
    QString panelTitle(USHORT id) const;

    std::function<void()> closed_;
    std::shared_ptr<const HelpLibrary> library_;
    std::optional<HelpPanel> usingHelp_;  // the help manager's own, once asked for
    bool showPanelIds_ = false;
    bool syncing_ = false;
    bool placed_ = false;

    QTabWidget* tabs_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* indexFilter_ = nullptr;
    QListWidget* index_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    PanelBrowser* browser_ = nullptr;
};

}  // namespace pm::qt
