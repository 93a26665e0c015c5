#pragma once
// A window: a QMainWindow whose menu bar shows the form's main menu and whose central
// widget is the client area, where the controls are placed by absolute geometry (the form
// lays them out itself).

#include <QMainWindow>
#include <QPointer>
#include <QPoint>
#include <QSize>

#include "platform/qt/qt_widgetset.h"

class TForm;
class TMenuItem;
class QMenu;

class QtFormView : public TWidgetView, public QtView {
public:
    QtFormView(QtWidgetSet& widgetSet, TForm& form);
    ~QtFormView() override;

    void Update() override;
    QWidget* Widget() const override;
    QWidget* Container() const override;

    // Called by the window's own widgets.
    void ClientResized();
    void WindowMoved();
    void WindowClosed();
    void KeyPressed(class QKeyEvent& event);
    void MousePressed(class QMouseEvent& event);

private:
    void BuildMenu();
    void AddMenuItems(QMenu& menu, TMenuItem& item);

    QtWidgetSet& widgetSet_;
    TForm& form_;
    QPointer<QMainWindow> window_;
    QPointer<QWidget> client_;
    QPoint appliedPosition_;
    QSize appliedClientSize_;
    bool positionApplied_ = false;
};
