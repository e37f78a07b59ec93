#pragma once

#include "fixeddialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mixscribe {

/// The preferences dialog: the list separator and the date and time formats of the next
/// conversions, and REAPER's resource folder whose plug-in lists the pages check against
/// (empty: the platform's default; stored at OK). Shown modal; OK and Cancel only hide it, so its
/// lists keep what they show; the title bar's close button discards it.
class frmPreferences : public FixedDialog
{
    Q_OBJECT
public:
    explicit frmPreferences(QWidget *owner);

public slots:
    void ok();
    void cancel();
    void defaults();

private:
    void load();

    QLabel *Label1 = nullptr;
    QComboBox *dropListSeperator = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *dropDateFormat = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *dropTimeFormat = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *lbReaperResources = nullptr;
    QPushButton *cmdReaperResources = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *cmdDefaults = nullptr;
};

} // namespace mixscribe
