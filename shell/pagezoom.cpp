#include "pagezoom.h"

#include "settingsstore.h"

#include <QAction>
#include <QKeySequence>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <cmath>

namespace mixscribe {

namespace {

// The steps of the common browsers, so that a reader's habits carry over.
constexpr std::array<double, 16> Steps
    = { 0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0, 5.0 };

// A factor read back from the engine or the store may be off in its last digits.
constexpr double SameStep = 0.001;

} // namespace

PageZoom::PageZoom(QWebEngineView *view, QWidget *window) : QObject(window), m_view(view)
{
    const auto command = [window](const char *name, const QString &caption) {
        auto *action = new QAction(caption, window);
        action->setObjectName(QString::fromLatin1(name));
        window->addAction(action);
        return action;
    };
    mnuViewZoomIn = command("mnuViewZoomIn", tr("Zoom &In"));
    // "+" needs Shift on most keyboards; browsers take Ctrl+= as well.
    QList<QKeySequence> zoomIn = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!zoomIn.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        zoomIn.append(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    mnuViewZoomIn->setShortcuts(zoomIn);
    mnuViewZoomOut = command("mnuViewZoomOut", tr("Zoom &Out"));
    mnuViewZoomOut->setShortcuts(QKeySequence::ZoomOut);
    mnuViewActualSize = command("mnuViewActualSize", tr("&Actual Size"));
    mnuViewActualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(mnuViewZoomIn, &QAction::triggered, this, &PageZoom::zoomIn);
    connect(mnuViewZoomOut, &QAction::triggered, this, &PageZoom::zoomOut);
    connect(mnuViewActualSize, &QAction::triggered, this, &PageZoom::actualSize);

    m_factor = StoredPageZoom();
    // The engine keeps a zoom for each site and a new page may start from that site's zoom,
    // so the window's zoom is given again to each page loaded.
    connect(m_view, &QWebEngineView::loadStarted, this, &PageZoom::apply);
    connect(m_view, &QWebEngineView::loadFinished, this, &PageZoom::apply);
    apply();
}

double PageZoom::Step(double factor, int direction)
{
    if (direction > 0) {
        for (double step : Steps)
            if (step > factor + SameStep)
                return step;
        return Steps.back();
    }
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it)
        if (*it < factor - SameStep)
            return *it;
    return Steps.front();
}

void PageZoom::setFactor(double factor)
{
    if (!std::isfinite(factor))
        return;
    factor = std::clamp(factor, MinPageZoom, MaxPageZoom);
    const bool same = std::abs(factor - m_factor) < SameStep;
    m_factor = factor;
    apply();
    if (same)
        return;
    StorePageZoom(m_factor);
    emit changed(m_factor);
}

void PageZoom::zoomIn()
{
    setFactor(Step(m_factor, +1));
}

void PageZoom::zoomOut()
{
    setFactor(Step(m_factor, -1));
}

void PageZoom::actualSize()
{
    setFactor(1);
}

void PageZoom::apply()
{
    if (std::abs(m_view->zoomFactor() - m_factor) >= SameStep / 10)
        m_view->setZoomFactor(m_factor);
}

} // namespace mixscribe
