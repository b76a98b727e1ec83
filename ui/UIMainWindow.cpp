#include "UIMainWindow.h"

#include "Config.h"

#include <QCloseEvent>

UIMainWindow* UIMainWindow::instance = nullptr;

class UIMainWindow::Impl
{
public:
    explicit Impl(UIMainWindow* q) : q(q) {}

    UIMainWindow* q;
};

UIMainWindow::UIMainWindow(QWidget* parent) : QMainWindow(parent)
{
    instance = this;
    impl = new Impl(this);
    setWindowTitle(QStringLiteral("ruvex"));
    resize(592, 464);
}

UIMainWindow::~UIMainWindow()
{
    delete impl;
    // Never leave a dangling pointer for a bar built later (tests build several windows).
    if (instance == this)
        instance = nullptr;
}

void UIMainWindow::start()
{
    move(gConfig.pos);
    if (gConfig.size.isValid())
        resize(gConfig.size);
    emit signal_start();
}

void UIMainWindow::closeEvent(QCloseEvent* event)
{
    emit signal_closeWindow();
    gConfig.pos = pos();
    gConfig.size = size();
    QMainWindow::closeEvent(event);
}
