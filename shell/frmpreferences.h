#pragma once

#include "fixeddialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace mixscribe {

/// The preferences dialog: the list separator and the date and time formats of the next
/// conversions. Shown modal; OK and Cancel only hide it, so its lists keep what they show; the
/// title bar's close button discards it.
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
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *cmdDefaults = nullptr;
};

} // namespace mixscribe
