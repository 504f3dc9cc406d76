/*
 * Builds Qt menus from a tree of menu items and later changes the state of single items. Each
 * item's action, a submenu's own included, carries the item's id as its data. Filling stores that
 * id and the state search reads it back, so both must walk the same nested actions and no separate
 * table of ids is kept.
 */
#include "devices/qt/menu_bar.h"

#include "devices/qt/codepage.h"

#include <QMenu>
#include <QMenuBar>

namespace pm::qt {

QString mnemonicText(const std::string& resourceText)
{
    QString text = fromResourceText(resourceText);
    // Ampersands are doubled before tildes become ampersands; the other order would double the
    // mnemonic too. "~Cut & paste" becomes "~Cut && paste", then "&Cut && paste".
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
            submenu->menuAction()->setData(item.id);
            fillMenu(*submenu, item.submenu, chosen);
            continue;
        }
        QAction* action = menu.addAction(mnemonicText(item.text));
        action->setData(item.id);
        action->setEnabled(!item.disabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const USHORT id = item.id;
        // Captured by value, because the choice comes after this call and its references are gone.
        QObject::connect(action, &QAction::triggered, action, [chosen, id, action] {
            // Qt has just toggled a checkable item; its mark is the program's.
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            chosen(id);
        });
    }
}

void setActionState(QAction& action, bool checked, bool disabled)
{
    if (checked || action.isCheckable()) {
        action.setCheckable(true);
        action.setChecked(checked);
    }
    action.setEnabled(!disabled);
    if (QMenu* submenu = action.menu())
        submenu->setEnabled(!disabled);
}

// Searches depth first and stops at the first match, so a later item with the same id stays
// unchanged. A submenu's own id is tested before its contents.
bool setStateIn(const QList<QAction*>& actions, USHORT id, bool checked, bool disabled)
{
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        // Without the validity test, an action with no data would read as 0 and match id 0.
        if (action->data().isValid() && action->data().toUInt() == id) {
            setActionState(*action, checked, disabled);
            return true;
        }
        if (action->menu() && setStateIn(action->menu()->actions(), id, checked, disabled))
            return true;
    }
    return false;
}

}  // namespace

void fillMenuBar(QMenuBar& bar, const std::vector<MenuItem>& items, const std::function<void(USHORT)>& chosen)
{
    bar.clear();
    for (const MenuItem& item : items) {
        QMenu* menu = bar.addMenu(mnemonicText(item.text));
        menu->menuAction()->setData(item.id);
        menu->setEnabled(!item.disabled);
        fillMenu(*menu, item.submenu, chosen);
    }
}

void setMenuItemState(QMenuBar& bar, USHORT id, bool checked, bool disabled)
{
    setStateIn(bar.actions(), id, checked, disabled);
}

}  // namespace pm::qt
