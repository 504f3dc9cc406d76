// The real window's help window on Qt's offscreen platform (a screen of
// 800 x 800): where it opens, and what Enter in its search field shows.
#include "devices/qt/help_window.h"
#include "tests/support/offscreen_application.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtHelpWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }

    pm::HelpRequest request(pm::HelpRequest::View view)
    {
        auto library = std::make_shared<pm::HelpLibrary>();
        library->panels = {{100, "Start", "Where to begin."},
                           {200, "Saving", "F2 writes the file."},
                           {300, "Closing", "F3 ends; unsaved changes are asked for."}};
        library->contents = {{1, 100}, {2, 200}, {2, 300}};
        pm::HelpRequest asked;
        asked.view = view;
        asked.library = library;
        asked.title = "Help for Quarnix";
        return asked;
    }
};

// Wider than the screen it would hang over its edge (860 pixels on a
// screen of 800): it is made to fit, and placed inside.
TEST_F(QtHelpWindow, OpensWhollyOnTheScreen)
{
    pm::qt::HelpWindow window([] {});
    window.showRequest(request(pm::HelpRequest::View::Contents));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height() << " on " << screen.width() << "x" << screen.height();

    // Moved off the screen meanwhile, it comes back whole at the next request.
    window.move(screen.right() - 50, screen.bottom() - 50);
    window.showRequest(request(pm::HelpRequest::View::Index));
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
}

// Enter in the search field lists the topics that hold the words and opens
// the first of them.
TEST_F(QtHelpWindow, EnterInTheSearchFieldOpensTheFirstTopicFound)
{
    pm::qt::HelpWindow window([] {});
    window.showRequest(request(pm::HelpRequest::View::Contents));
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    auto* browser = window.findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->source(), QUrl(QStringLiteral("panel:100")));

    field->setText(QStringLiteral("f3 unsaved"));
    Q_EMIT field->returnPressed();
    EXPECT_EQ(browser->source(), QUrl(QStringLiteral("panel:300")));
    field->setText(QStringLiteral("file"));
    Q_EMIT field->returnPressed();
    EXPECT_EQ(browser->source(), QUrl(QStringLiteral("panel:200")));
    // Nothing found: the topic shown stays.
    field->setText(QStringLiteral("nowhere"));
    Q_EMIT field->returnPressed();
    EXPECT_EQ(browser->source(), QUrl(QStringLiteral("panel:200")));
}

}  // namespace
