#pragma once

// "Time Template": edits the nine templates of one type (0 record, 1 alarm): the four time slots
// of the selected template and the templates' names. Save writes the selected template and the
// renamed ones and keeps the dialog open. GUI thread only.
//
//   CTemplateDlg dlg(kTemplateRecord, this); dlg.exec();

#include <QDialog>
#include <QIcon>
#include <array>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;

class CTemplateDlg : public QDialog {
    Q_OBJECT
public:
    // The row picture: marked for the selected row.
    static QIcon RowIcon(bool selected);
    CTemplateDlg(int type, QWidget* parent = nullptr);

    QListWidget* List() const { return m_pList; }
    QCheckBox* SlotCheck(int k) const { return m_pCheck[k]; }  // k 0..3
    QTimeEdit* StartEdit(int k) const { return m_pStart[k]; }
    QTimeEdit* StopEdit(int k) const { return m_pStop[k]; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* CancelButton() const { return m_pCancel; }

public slots:
    void accept() override;  // Save: the dialog stays open

private:
    void OnSelectRow(int row);
    void ResetPickers();
    void OnItemChanged(QListWidgetItem* item);

    int m_nType;
    int m_nSelected = -1;
    std::array<bool, 9> m_bNameChanged{};
    std::array<QString, 9> m_names;  // texts as last known, to see a rename
    QListWidget* m_pList = nullptr;
    std::array<QCheckBox*, 4> m_pCheck{};
    std::array<QTimeEdit*, 4> m_pStart{};
    std::array<QTimeEdit*, 4> m_pStop{};
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pCancel = nullptr;
};
