// The Edit Map dialog: the map's name and its picture. OK copies the picture into the program's
// "Image" folder (converted to BMP unless it is one) and stores the map row with the chosen path
// and the copy's path, so the map still shows when the chosen file is gone; then the copy it
// replaces is removed. A picture that does not decode, a copy that cannot be written or a row the
// database refuses is said and the dialog stays open, with the map in use as it was. GUI thread
// only.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

class CEditMapDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEditMapDlg(QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return m_pName; }
    QLineEdit* PathEdit() const { return m_pPath; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QPushButton* OkButton() const { return m_pOk; }
    int MapId() const { return m_nMapId; }

    // The file chooser (tests answer it); by default an open-file dialog.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static void SetFileChooser(FileChooser chooser);

    void OnBrowse();
    void OnOK();

private:
    // Takes a chosen file into the path edit unless it is too large.
    void TakeChosenFile(const QString& path);

    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pPath = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pOk = nullptr;
    int m_nMapId = 0;
};
