#include "CheckListDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <algorithm>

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
    // Wide enough for the caption in the title bar, where the application's name follows the title, beside
    // the window's icon and buttons (about six lines' height).
    const QFontMetrics metrics(font());
    QString shown = windowTitle();
    if (const QString name = QGuiApplication::applicationDisplayName(); !name.isEmpty() && name != shown) {
        shown += QString(" \u2014 ") + name;
    }
    const int captionWidth = metrics.horizontalAdvance(shown) + metrics.lineSpacing() * 6;
    resize(std::max(metrics.averageCharWidth() * 48, captionWidth), metrics.lineSpacing() * 20);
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
