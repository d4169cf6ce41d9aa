#include "CheckListDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "CustomizeRules.h"
#include "Dialogs.h"

namespace tessel::wizard {

TCheckListForm::TCheckListForm(QWidget* parent, const std::vector<std::string>& items,
                               const std::vector<std::string>& chosen, const QString& caption,
                               TCheckListSummary summary)
    : QDialog(parent), m_summary(std::move(summary)) {
    setWindowTitle(caption.isEmpty() ? QString(kWizardTitle) : caption);
    lstItems = new QListWidget(this);
    const auto ticks = tickedItems(items, chosen);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* item = new QListWidgetItem(toQt(items[i]), lstItems);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lstItems, 1);
    if (m_summary) {
        lblSummary = new QLabel(this);
        layout->addWidget(lblSummary);
        showSummary();
        connect(lstItems, &QListWidget::itemChanged, this, [this] { showSummary(); });
    }
    layout->addWidget(buttons);
    const QFontMetrics metrics(font());
    resize(metrics.averageCharWidth() * 48, metrics.lineSpacing() * 20);
}

void TCheckListForm::showSummary() {
    lblSummary->setText(toQt(m_summary(ticked().size(), static_cast<size_t>(lstItems->count()))));
}

std::vector<std::string> TCheckListForm::ticked() const {
    std::vector<std::string> names;
    for (int i = 0; i < lstItems->count(); ++i) {
        if (lstItems->item(i)->checkState() == Qt::Checked) {
            names.push_back(fromQt(lstItems->item(i)->text()));
        }
    }
    return names;
}

bool PickFromCheckList(QWidget* parent, const std::vector<std::string>& items, std::vector<std::string>& chosen,
                       const QString& caption, TCheckListSummary summary) {
    TCheckListForm form(parent, items, chosen, caption, std::move(summary));
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    chosen = form.ticked();
    return true;
}

}  // namespace tessel::wizard
