#pragma once

#include <QObject>

class QAction;
class QWebEngineView;
class QWidget;

namespace mixscribe {

/// The zoom of the window's browser view, in the steps browsers take, kept across restarts in
/// the settings store. It scales the page on the screen only: printing and PDF lay the page out
/// on paper at its own scale. Its commands, View, Zoom In, Zoom Out and Actual Size, belong to
/// the window, so their keys work wherever the keyboard is in it.
class PageZoom : public QObject
{
    Q_OBJECT
public:
    /// Applies the stored zoom to `view` now and to every page the view loads from now on.
    PageZoom(QWebEngineView *view, QWidget *window);

    QAction *zoomInAction() const { return mnuViewZoomIn; }
    QAction *zoomOutAction() const { return mnuViewZoomOut; }
    QAction *actualSizeAction() const { return mnuViewActualSize; }

    double factor() const { return m_factor; }
    /// Sets and stores `factor`, kept within the view's range.
    void setFactor(double factor);

    /// The step after `factor` in `direction` (+1 larger, -1 smaller); a factor between steps
    /// goes to the nearest step that way, and the ends stay where they are.
    static double Step(double factor, int direction);

public slots:
    void zoomIn();
    void zoomOut();
    void actualSize();

signals:
    void changed(double factor);

private:
    void apply();

    QWebEngineView *m_view;
    QAction *mnuViewZoomIn = nullptr;
    QAction *mnuViewZoomOut = nullptr;
    QAction *mnuViewActualSize = nullptr;
    double m_factor = 1;
};

} // namespace mixscribe
