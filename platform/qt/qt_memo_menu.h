#pragma once
// A text area's context menu, as Qt's own editors have it: Undo, Redo, Cut, Copy, Paste,
// Delete, Select All, each enabled only when it can act and acting as its key does.

class QMenu;
class QtMemoArea;

/// A new menu for the area as it is now, owned by the area and deleted once closed.
QMenu* MakeMemoMenu(QtMemoArea& area);
