/*
 * Builds the area's context menu from the area's state at the moment it opens, with an entry's
 * enabled flag read once and not updated while the menu stays open. Each entry, when triggered,
 * calls the same public edit method of the area that its key uses, so the menu and the keys share
 * one path into the memo. An error thrown by an entry's action is caught and reported instead of
 * reaching Qt's event loop.
 */
#include "platform/qt/qt_memo_menu.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QStyleHints>

#include "platform/application.h"
#include "platform/qt/qt_memo_area.h"

namespace {

// An entry's text with its key after a tab, where the platform shows keys in such menus.
QString EntryText(const QString& text, QKeySequence::StandardKey key) {
    // With shortcuts hidden in context menus the plain text is returned. Otherwise the standard
    // key's native text follows a tab, and a key with no binding on this platform gives an empty
    // string, which leaves the text as it is.
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus()) return text;
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    return keys.isEmpty() ? text : text + u'\t' + keys;
}

// Act is a pointer to a member of QtMemoArea that takes no arguments. The area is also the
// connection's context object, so the connection ends when the area is destroyed.
template <class Act> void AddEntry(QMenu& menu, const QString& text, bool enabled, QtMemoArea& area, Act act) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &area, [&area, act] { CatchAndReport([&] { (area.*act)(); }); });
}

}  // namespace

QMenu* MakeMemoMenu(QtMemoArea& area) {
    auto* menu = new QMenu(&area);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Read once, so Cut, Copy and Delete are enabled or disabled together.
    const bool selection = area.HasSelection();
    AddEntry(*menu, EntryText(QMenu::tr("&Undo"), QKeySequence::Undo), area.CanUndo(), area, &QtMemoArea::Undo);
    AddEntry(*menu, EntryText(QMenu::tr("&Redo"), QKeySequence::Redo), area.CanRedo(), area, &QtMemoArea::Redo);
    menu->addSeparator();
    AddEntry(*menu, EntryText(QMenu::tr("Cu&t"), QKeySequence::Cut), selection, area, &QtMemoArea::Cut);
    AddEntry(*menu, EntryText(QMenu::tr("&Copy"), QKeySequence::Copy), selection, area, &QtMemoArea::Copy);
    AddEntry(*menu, EntryText(QMenu::tr("&Paste"), QKeySequence::Paste), QtMemoArea::CanPaste(), area, &QtMemoArea::Paste);
    // Delete is given no standard key, so its text never carries one.
    AddEntry(*menu, QMenu::tr("Delete"), selection, area, &QtMemoArea::DeleteSelection);
    menu->addSeparator();
    AddEntry(*menu, EntryText(QMenu::tr("Select All"), QKeySequence::SelectAll), !area.IsEmpty(), area,
             &QtMemoArea::SelectAll);
    return menu;
}
