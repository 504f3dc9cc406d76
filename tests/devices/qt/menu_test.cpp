// The real window's menu bar and dialogs, built on Qt's offscreen platform:
// what the menu resource and the dialog template become as widgets, and
// the faces the font dialog offers.
#include "devices/qt/dialog_window.h"
#include "devices/qt/font_dialog.h"
#include "devices/qt/menu_bar.h"
#include "devices/qt/qt_device.h"
#include "tests/support/offscreen_application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

class QtWidgets : public testing::Test {
protected:
    static void SetUpTestSuite() { startOffscreenApplication(); }
};

std::vector<pm::MenuItem> fileMenu()
{
    pm::MenuItem file{100, "~File", false, false, {}};
    file.submenu = {{115, "~New", false, false, {}},
                    {130, "~Save\tF2", false, false, {}},
                    {140, "Save ~As", false, false, {}},
                    {0xFFFF, "", true, true, {}},
                    {220, "~Exit\tF3", false, false, {}}};
    pm::MenuItem options{110, "~Options & more", false, false, {}};
    options.submenu = {{150, "~Font", false, true, {}}};
    return {file, options};
}

TEST_F(QtWidgets, MenuBarShowsMnemonicsAndKeyNamesWithoutBindingKeys)
{
    QMenuBar bar;
    std::vector<USHORT> chosen;
    pm::qt::fillMenuBar(bar, fileMenu(), [&](USHORT id) { chosen.push_back(id); });

    const QList<QAction*> menus = bar.actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Options && more"));
    const QList<QAction*> items = menus[0]->menu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[1]->text(), QStringLiteral("&Save\tF2"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Save &As"));
    EXPECT_TRUE(items[3]->isSeparator());
    for (QAction* item : items)
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
    EXPECT_FALSE(menus[1]->menu()->actions()[0]->isEnabled());

    items[2]->trigger();
    items[4]->trigger();
    EXPECT_EQ(chosen, (std::vector<USHORT>{140, 220}));
}

// The menu bar sits above the client inside the frame, so its height is
// decoration the layer adds when it fits the frame to whole cells.
TEST_F(QtWidgets, MenuHeightIsPartOfTheDecoration)
{
    pm::qt::QtDevice device;
    EXPECT_EQ(device.decoration().menu, 0);
    device.createFrame(0x10001, "Quarnix");
    device.setMenu(0x10001, fileMenu());
    const LONG menu = device.decoration().menu;
    EXPECT_GT(menu, 10);
    // A frame rectangle and the widget geometry convert both ways through it.
    const pm::FrameRect rect{100, 200, 600, 400};
    const QRect widget = device.widgetGeometryOf(rect);
    EXPECT_EQ(device.frameRectOf(widget).cy, rect.cy);
}

pm::DialogControl control(HWND hwnd, USHORT id, pm::ControlKind kind, const char* text, SHORT x, SHORT y, SHORT cx,
                          SHORT cy, ULONG style)
{
    pm::DialogControl c;
    c.hwnd = hwnd;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    return c;
}

// The frame in pixels as the layer gives it, from the dialog font's units.
pm::DialogRequest aboutLike()
{
    pm::DialogRequest request;
    request.dialog = 0x50001;
    request.id = 180;
    request.title = "About";
    request.cx = 180;
    request.cy = 107;
    const pm::qt::DialogUnits units = pm::qt::dialogUnitsOf(QApplication::font("QDialog"));
    request.rect = {0, 0, static_cast<LONG>(std::lround(180 * units.x)), static_cast<LONG>(std::lround(107 * units.y))};
    request.controls = {
        control(0x50002, 1, pm::ControlKind::PushButton, "~OK", 65, 5, 51, 14, WS_VISIBLE | BS_DEFAULT),
        control(0x50003, 190, pm::ControlKind::StaticText, "Quarnix", 15, 80, 150, 10, WS_VISIBLE | DT_CENTER),
    };
    return request;
}

TEST_F(QtWidgets, DialogUnitsAreQuarterWidthAndEighthHeight)
{
    const pm::qt::DialogUnits units{2.0, 2.5};
    // y upward from the bottom of a 107-unit area: the button's top edge is
    // 19 units up, 88 units from the top.
    EXPECT_EQ(pm::qt::pixelRectOf(65, 5, 51, 14, 107, units), QRect(130, 220, 102, 35));
    // Rectangles that meet in units still meet in pixels.
    const QRect lower = pm::qt::pixelRectOf(0, 0, 3, 3, 10, {1.5, 1.5});
    const QRect upper = pm::qt::pixelRectOf(0, 3, 3, 3, 10, {1.5, 1.5});
    EXPECT_EQ(upper.bottom() + 1, lower.top());

    std::vector<pm::InputEvent> reported;
    pm::qt::DialogWindow dialog(aboutLike(), {4, 20, 0}, [&](const pm::InputEvent& e) { reported.push_back(e); },
                                nullptr);
    const pm::qt::DialogUnits font = pm::qt::dialogUnitsOf(dialog.font());
    EXPECT_EQ(dialog.width(), pm::qt::pixelRectOf(0, 0, 180, 107, 107, font).width() - 8);
    auto* ok = qobject_cast<QPushButton*>(dialog.control(0x50002));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    // Placed from the frame's corner, less the border and the title bar.
    EXPECT_EQ(ok->geometry(), pm::qt::pixelRectOf(65, 5, 51, 14, 107, font).translated(-4, -24));

    pm::DialogControl version = aboutLike().controls[1];
    version.text = "Quarnix V1.0";
    dialog.update(version);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.control(0x50003))->text(), QStringLiteral("Quarnix V1.0"));

    // What the user does goes to the program; the dialog stays until it ends.
    ok->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    dialog.close();
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].kind, pm::InputEvent::Kind::Command);
    EXPECT_EQ(reported[0].id, 1u);
    EXPECT_EQ(reported[1].kind, pm::InputEvent::Kind::Key);
    EXPECT_EQ(reported[1].vk, VK_ESC);
    EXPECT_EQ(reported[2].kind, pm::InputEvent::Kind::Close);
    for (const pm::InputEvent& e : reported)
        EXPECT_EQ(e.frame, 0x50001u);
}

// The faces listed in a font dialog of `request`, as the dialog names them.
std::vector<std::string> listedFaces(const pm::FontDialogRequest& request)
{
    pm::qt::FontDialog dialog(request, nullptr);
    auto* faces = dialog.findChild<QListWidget*>();
    std::vector<std::string> names;
    for (int row = 0; faces && row < faces->count(); ++row)
        names.push_back(faces->item(row)->text().toStdString());
    return names;
}

// Asked for fixed-pitch bitmap fonts, the dialog lists only faces whose
// fonts are that at every size it offers: none that the window then
// refuses.
TEST_F(QtWidgets, FontDialogListsOnlyTheFacesAsked)
{
    pm::FontDialogRequest request;
    request.fixedWidthOnly = true;
    request.bitmapOnly = true;
    const std::vector<std::string> usable = listedFaces(request);
    EXPECT_FALSE(usable.empty());
    for (const pm::CatalogueFace& face : pm::fontCatalogue()) {
        const bool listed = std::find(usable.begin(), usable.end(), face.faceName) != usable.end();
        for (int points : face.pointSizes) {
            const FONTMETRICS& metrics = pm::resolveFont({points, face.faceName, 0}).metrics();
            const bool canBeUsed = (metrics.fsType & FM_TYPE_FIXED) && metrics.sXDeviceRes != 1000;
            EXPECT_EQ(listed, canBeUsed) << face.faceName << " " << points;
        }
    }
    // Fixed pitch alone keeps the outline faces of fixed pitch.
    request.bitmapOnly = false;
    EXPECT_GT(listedFaces(request).size(), usable.size());
}

}  // namespace
