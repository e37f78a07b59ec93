/*
 * Shows the program's title, version, description and licence note, with a button that starts the
 * system information tool. The constructor builds all controls at fixed places in twips, with the
 * title and version labels still empty, and calls load() last to fill them. The registry it is
 * given is used only when that button is pressed.
 */
#include "frmabout.h"

#include "platform/registry.h"
#include "sysinfo.h"
#include "toolkit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace mixscribe {

namespace {

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font,
    int left, int top, int width, int height)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceTwips(label, left, top, width, height);
    return label;
}

// Changes a copy of the widget's palette, so its other colours stay as they were.
void SetTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// One line of the etched separator; both carry the name of their control array.
void MakeLine(
    QWidget *parent, int index, const QColor &colour, int left, int top, int right, int thickness)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1"));
    // Tells the two lines apart, since they share one object name.
    line->setProperty("index", index);
    line->setFrameShape(QFrame::NoFrame);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    // The frame draws no border of its own; the line is nothing but this filled background.
    line->setAutoFillBackground(true);
    // The width is the difference of the converted edges, so lines with the same right edge end at
    // the same pixel however their left edges round. The thickness is in pixels, not twips.
    line->setGeometry(TwipsToPixels(left), TwipsToPixels(top),
        TwipsToPixels(right) - TwipsToPixels(left), thickness);
}

} // namespace

// Uses the system's registry; the other constructor lets a caller supply a different one.
frmAbout::frmAbout(QWidget *owner) : frmAbout(owner, SystemRegistry()) { }

// The rectangle's position is (0, 0), which FixedDialog takes as none given, so the window system
// places the dialog.
frmAbout::frmAbout(QWidget *owner, Registry &registry)
    : FixedDialog(owner, QRect(0, 0, 5865, 3345), Escape::Closes), m_registry(registry)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About Mixscribe"));
    RegisterWindow(this);

    lblTitle
        = MakeLabel(this, "lblTitle", QString(), CourierNewFont(12, true), 210, 240, 5535, 345);
    lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(lblTitle, Qt::black);
    lblVersion
        = MakeLabel(this, "lblVersion", QString(), CourierNewFont(9.75), 210, 720, 5535, 225);
    lblDescription = MakeLabel(this, "lblDescription",
        tr("Mixscribe converts Reaper project files into an HTML formatted pages."),
        CourierNewFont(9.75), 210, 1080, 5535, 1050);
    SetTextColour(lblDescription, Qt::black);
    // The white line lies under the grey one and shows one pixel below it.
    MakeLine(this, 0, Qt::white, 240, 2280, 5657, 2);
    // Made second because later siblings are drawn on top. In the other order the two-pixel white
    // line would cover this one, except for the 15 twips by which it starts further left.
    MakeLine(this, 1, QColor(128, 128, 128), 225, 2280, 5657, 1);
    lblDisclaimer = MakeLabel(this, "lblDisclaimer",
        tr("Free software under the MIT License, with no warranty. "
           "Check a page before you hand it on; a project is only read, "
           "never changed."),
        font(), 255, 2400, 3870, 825);
    SetTextColour(lblDisclaimer, Qt::black);

    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    PlaceTwips(cmdOK, 4245, 2400, 1467, 345);
    // Both the default and the cancel button: Enter and Escape press it.
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(tr("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    PlaceTwips(cmdSysInfo, 4260, 2880, 1452, 345);
    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    // Has to follow the labels' creation, as it writes into them.
    load();
}

// The three numbers are joined by dots, so 1, 2 and 3 show as "Version 1.2.3".
void frmAbout::load()
{
    const ProgramVersion version = Version();
    lblVersion->setText(
        tr("Version %1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));
    lblTitle->setText(ApplicationTitle());
}

// A failed launch is only reported; the dialog stays open either way.
void frmAbout::StartSysInfo()
{
    if (!LaunchSysInfo(m_registry))
        ShowMessage(this, tr("System Information Is Unavailable At This Time"));
}

} // namespace mixscribe
