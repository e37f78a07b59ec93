#pragma once

#include "fixeddialog.h"

class QLabel;
class QPushButton;

namespace mixscribe {

class Registry;

/// The about box: title, version, description, and a button that starts the system
/// information tool. Shown modal over its owner; it does not outlive its showing.
class frmAbout : public FixedDialog
{
    Q_OBJECT
public:
    /// `registry` is where StartSysInfo looks the tool up.
    explicit frmAbout(QWidget *owner);
    frmAbout(QWidget *owner, Registry &registry);

public slots:
    /// Starts the system information tool, or says that it is unavailable.
    void StartSysInfo();

private:
    void load();

    Registry &m_registry;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
};

} // namespace mixscribe
