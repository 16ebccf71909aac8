#pragma once

// What the four device pages share: the group combo, enable box, protocol radios, the name,
// company, user name, password and memo edits, their initialisation for adding or editing and
// the rights check and refusals of Apply. Each kind of device adds its address fields, checks
// and store sequence. GUI thread only.
//
// A stored password is never shown: the edit holds a masked placeholder that means "unchanged"
// until the user types into it.

#include <QString>
#include <QWidget>
#include <string>

class CNoQuoteEdit;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QRadioButton;
struct CameraRecord;

namespace devices {

class CDevicePage : public QWidget {
    Q_OBJECT
public:
    // index: the page's place in the add sheet (0 maker, 1 ONVIF, 2 RTSP, 3 P2P).
    CDevicePage(int index, const char* cameraType, const char* section, QWidget* parent = nullptr);

    // Reads the globals of devices/DeviceGlobals.h and fills the fields.
    virtual void OnInitDialog();
    // Rights check, then the page's checks and store sequence. false keeps the sheet open.
    bool OnApply();

    int PageIndex() const { return m_nIndex; }
    int CameraId() const { return m_nCameraId; }
    bool IsEditMode() const { return m_nMode == 1; }
    bool IsModified() const { return m_bModified; }

protected:
    // The page's own fields: built once, filled with add defaults, loaded from a camera.
    virtual void BuildAddressRows(QFormLayout* form) = 0;
    virtual void SetAddDefaults() = 0;
    virtual void LoadAddress(const CameraRecord& row) = 0;
    // Checks and the add or modify sequence; false after a refusal (already shown).
    virtual bool ApplyPage() = 0;
    virtual bool HasStreamMode() const { return true; }

    // Shows a refusal and returns false.
    bool Refuse(const QString& text);
    bool Refuse(int id);

    // The common fields as UTF-8.
    std::string Name() const;
    std::string Memo() const;
    std::string Company() const;
    std::string User() const;
    // The typed password, or the stored one while the placeholder is untouched.
    std::string Password() const;
    std::string Status() const;
    std::string Protocol() const;
    std::string StreamMode() const;
    int SelectedGroupId() const;
    int SelectedGroupIndex() const;

    // The camera record of the page's fields (id, type, status, company, user, password,
    // streammode); the page adds its address fields.
    void FillRecord(CameraRecord& rec) const;
    // Common checks of the add sequence (name characters, camera limit, name taken).
    bool CheckAddName();
    // The name check of a modify (characters, a name another camera has), made before anything
    // of the modify is stored; a refusal puts the stored name back into the field.
    bool CheckModifiedName();
    // Stores the device name and memo of a modify that passed CheckModifiedName.
    void StoreModifiedName();
    // Group and view index of a modify (the camera row itself is the page's).
    void StoreModifyGroup();
    // Back to the add defaults after a successful add.
    void ResetAfterAdd();
    void SetPasswordText(const std::string& stored);

    int m_nIndex;
    const char* m_szType;
    const char* m_szSection;
    int m_nMode = 0;
    int m_nCameraId = 0;
    int m_nLoadedGroup = -1;
    QString m_strPrevName;
    bool m_bModified = false;

    QComboBox* m_pGroup = nullptr;
    QComboBox* m_pStreamMode = nullptr;
    QCheckBox* m_pEnable = nullptr;
    QRadioButton* m_pUdp = nullptr;
    QRadioButton* m_pTcp = nullptr;
    CNoQuoteEdit* m_pName = nullptr;
    CNoQuoteEdit* m_pCompany = nullptr;
    CNoQuoteEdit* m_pUser = nullptr;
    CNoQuoteEdit* m_pPassword = nullptr;
    CNoQuoteEdit* m_pMemo = nullptr;

private:
    void Build();
    std::string m_strStoredPassword;
    bool m_bPasswordMasked = false;
    bool m_bBuilt = false;
};

// A field's caption, translated by the page's section under id.
QLabel* Caption(QWidget* parent, unsigned id, const char* text);

// Builds a line edit with an object name and a length limit (core/controls/LengthLimit.h):
// characters, and UTF-8 bytes when its column counts them.
CNoQuoteEdit* MakeEdit(QWidget* parent, const char* objectName, int maxChars, int maxBytes = 0);

}  // namespace devices
