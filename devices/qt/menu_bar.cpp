#include "devices/qt/menu_bar.h"

#include "devices/qt/codepage.h"

#include <QMenu>
#include <QMenuBar>

namespace pm::qt {

QString mnemonicText(const std::string& resourceText)
{
    QString text = fromResourceText(resourceText);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('~'), QLatin1Char('&'));
    return text;
}

namespace {

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items, const std::function<void(USHORT)>& chosen)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            QMenu* submenu = menu.addMenu(mnemonicText(item.text));
            fillMenu(*submenu, item.submenu, chosen);
            continue;
        }
        QAction* action = menu.addAction(mnemonicText(item.text));
        action->setEnabled(!item.disabled);
        const USHORT id = item.id;
        QObject::connect(action, &QAction::triggered, action, [chosen, id] { chosen(id); });
    }
}

}  // namespace

void fillMenuBar(QMenuBar& bar, const std::vector<MenuItem>& items, const std::function<void(USHORT)>& chosen)
{
    bar.clear();
    for (const MenuItem& item : items) {
        QMenu* menu = bar.addMenu(mnemonicText(item.text));
        menu->setEnabled(!item.disabled);
        fillMenu(*menu, item.submenu, chosen);
    }
}

}  // namespace pm::qt
