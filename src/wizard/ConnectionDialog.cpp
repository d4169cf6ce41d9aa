#include "ConnectionDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Strings.h"
#include "source/odbc/OdbcDrivers.h"

namespace tessel::wizard {

namespace {

QWidget* withButton(QLineEdit* edit, QPushButton* button, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return box;
}

QComboBox* editableList(const std::vector<std::string>& names, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    for (const auto& name : names) {
        combo->addItem(toQt(name));
    }
    combo->setCurrentText(QString());
    return combo;
}

std::vector<std::string> listOrNothing(std::vector<std::string> (*list)()) {
    try {
        return list();
    } catch (const std::exception&) {
        return {};  // no driver manager: the names are typed instead
    }
}

// The pairs the dialog starts from: the page's prompts in place of values are left out, so that they reach
// no field and no built text.
std::string startingText(const std::string& text) {
    try {
        return withoutSampleValues(text);
    } catch (const std::exception&) {
        return text;  // a key the fields cannot carry: the text stays as the user wrote it
    }
}

}  // namespace

void TPropertyValueDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (isPassword(index)) {
        option->text = QString(option->text.size(), QChar(0x25CF));
    }
}

QWidget* TPropertyValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr && isPassword(index)) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return editor;
}

QString TPropertyValueDelegate::shownText(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

bool TPropertyValueDelegate::isPassword(const QModelIndex& index) {
    return isPasswordKey(fromQt(index.siblingAtColumn(0).data().toString()));
}

TConnectionDialog::TConnectionDialog(QWidget* parent, const TDialogs& dialogs, const std::string& startText)
    : QDialog(parent), m_dialogs(dialogs) {
    setWindowTitle("Connection Properties");
    tabs = new QTabWidget(this);
    tabs->addTab(buildFieldsTab(), "&Connection");
    tabs->addTab(buildPropertiesTab(), "&All properties");
    btnTest = new QPushButton("&Test connection", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnTest, &QPushButton::clicked, this, &TConnectionDialog::testConnection);
    connect(tabs, &QTabWidget::currentChanged, this, &TConnectionDialog::tabChanged);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnTest);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tabs, 1);
    layout->addLayout(bottom);

    m_text = startingText(startText);
    showFields(fieldsFromConnectionText(m_text));
    const QFontMetrics metrics(font());
    resize(metrics.averageCharWidth() * 96, std::max(sizeHint().height(), metrics.lineSpacing() * 22));
}

QWidget* TConnectionDialog::buildFieldsTab() {
    auto* page = new QWidget(this);
    cmbKind = new QComboBox(page);
    for (const auto& [kind, name] : sourceKinds()) {
        cmbKind->addItem(toQt(name), static_cast<int>(kind));
    }
    txtFile = new QLineEdit(page);
    btnBrowseFile = new QPushButton("Browse...", page);
    txtSystemDatabase = new QLineEdit(page);
    btnBrowseSystem = new QPushButton("Browse...", page);
    cmbDataSource = editableList(listOrNothing(&source::odbc::dataSourceNames), page);
    cmbDriver = editableList(listOrNothing(&source::odbc::driverNames), page);
    txtServer = new QLineEdit(page);
    txtPort = new QLineEdit(page);
    txtDatabase = new QLineEdit(page);
    txtUser = new QLineEdit(page);
    txtPassword = new QLineEdit(page);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtFolder = new QLineEdit(page);
    btnBrowseFolder = new QPushButton("Browse...", page);
    txtExtension = new QLineEdit(page);

    // Hints, never values: a placeholder stays out of the text the dialog builds.
    txtFile->setPlaceholderText("the database file");
    txtSystemDatabase->setPlaceholderText("the workgroup file, if the database has one");
    cmbDataSource->lineEdit()->setPlaceholderText("a data source name");
    cmbDriver->lineEdit()->setPlaceholderText("an ODBC driver name");
    txtServer->setPlaceholderText("host name or address");
    txtPort->setPlaceholderText("the default port");
    txtDatabase->setPlaceholderText("database name");
    txtUser->setPlaceholderText("your user name");
    txtPassword->setPlaceholderText("your password");
    txtFolder->setPlaceholderText("the folder of the text files");
    txtExtension->setPlaceholderText(".csv");

    m_form = new QFormLayout(page);
    m_form->addRow("Source &kind:", cmbKind);
    // A row of a field and its button gets a label of its own, whose mnemonic reaches the field.
    const auto addFileRow = [this, page](const QString& label, QLineEdit* edit, QPushButton* button) {
        auto* caption = new QLabel(label, page);
        caption->setBuddy(edit);
        m_form->addRow(caption, withButton(edit, button, page));
    };
    addFileRow("Database &file:", txtFile, btnBrowseFile);
    addFileRow("&System database:", txtSystemDatabase, btnBrowseSystem);
    m_form->addRow("&Data source:", cmbDataSource);
    m_form->addRow("D&river:", cmbDriver);
    m_form->addRow("S&erver:", txtServer);
    m_form->addRow("P&ort:", txtPort);
    m_form->addRow("Data&base:", txtDatabase);
    m_form->addRow("&User name:", txtUser);
    m_form->addRow("&Password:", txtPassword);
    addFileRow("F&older:", txtFolder, btnBrowseFolder);
    m_form->addRow("E&xtension:", txtExtension);

    connect(cmbKind, &QComboBox::currentIndexChanged, this, [this] {
        showKindRows();
        if (!m_filling) {
            m_fieldsEdited = true;
        }
    });
    for (QLineEdit* edit :
         {txtFile, txtSystemDatabase, txtServer, txtPort, txtDatabase, txtUser, txtPassword, txtFolder, txtExtension}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling) {
                m_fieldsEdited = true;
            }
        });
    }
    for (QComboBox* combo : {cmbDataSource, cmbDriver}) {
        connect(combo, &QComboBox::currentTextChanged, this, [this] {
            if (!m_filling) {
                m_fieldsEdited = true;
            }
        });
    }
    connect(btnBrowseFile, &QPushButton::clicked, this, [this] {
        browse(txtFile, "Database file", "Database Files (*.mdb *.accdb *.db *.sqlite *.sqlite3);;All Files (*)",
               false);
    });
    connect(btnBrowseSystem, &QPushButton::clicked, this,
            [this] { browse(txtSystemDatabase, "System database", "Workgroup Files (*.mdw);;All Files (*)", false); });
    connect(btnBrowseFolder, &QPushButton::clicked, this,
            [this] { browse(txtFolder, "Folder of text files", QString(), true); });
    return page;
}

QWidget* TConnectionDialog::buildPropertiesTab() {
    auto* page = new QWidget(this);
    tblProperties = new QTableWidget(0, 2, page);
    tblProperties->setHorizontalHeaderLabels({"Name", "Value"});
    tblProperties->verticalHeader()->setVisible(false);
    tblProperties->horizontalHeader()->setStretchLastSection(true);
    tblProperties->setColumnWidth(0, QFontMetrics(font()).averageCharWidth() * 28);
    tblProperties->setItemDelegateForColumn(1, new TPropertyValueDelegate(tblProperties));
    // A spare row at the end takes a new property.
    connect(tblProperties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->row() == tblProperties->rowCount() - 1 && !item->text().isEmpty()) {
            tblProperties->setRowCount(tblProperties->rowCount() + 1);
        }
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tblProperties);
    return page;
}

void TConnectionDialog::browse(QLineEdit* target, const QString& title, const QString& filter, bool folder) {
    QString name;
    if (folder) {
        name = m_dialogs.folderName ? m_dialogs.folderName(this, title, target->text().trimmed()) : QString();
    } else {
        TFileDialogRequest request;
        request.title = title;
        request.filter = filter;
        request.start = target->text().trimmed();
        name = m_dialogs.fileName(this, request);
    }
    if (!name.isEmpty()) {
        target->setText(name);
    }
}

void TConnectionDialog::setKind(TSourceKind kind) {
    cmbKind->setCurrentIndex(cmbKind->findData(static_cast<int>(kind)));
}

void TConnectionDialog::showKindRows() {
    const auto kind = static_cast<TSourceKind>(cmbKind->currentData().toInt());
    using K = TSourceKind;
    const bool server = kind == K::SqlServer || kind == K::OdbcDriver || kind == K::PostgreSql || kind == K::MySql;
    const bool login = server || kind == K::OdbcDataSource || kind == K::JetFile;
    const std::pair<QWidget*, bool> rows[] = {
        {txtFile->parentWidget(), kind == K::JetFile || kind == K::SqliteFile},
        {txtSystemDatabase->parentWidget(), kind == K::JetFile},
        {cmbDataSource, kind == K::OdbcDataSource},
        {cmbDriver, kind == K::OdbcDriver},
        {txtServer, server},
        {txtPort, server},
        {txtDatabase, server},
        {txtUser, login},
        {txtPassword, login},
        {txtFolder->parentWidget(), kind == K::TextFolder},
        {txtExtension, kind == K::TextFolder},
    };
    for (const auto& [widget, visible] : rows) {
        m_form->setRowVisible(widget, visible);
    }
}

TConnectionFields TConnectionDialog::fields() const {
    TConnectionFields f;
    f.kind = static_cast<TSourceKind>(cmbKind->currentData().toInt());
    f.file = fromQt(txtFile->text().trimmed());
    f.systemDatabase = fromQt(txtSystemDatabase->text().trimmed());
    f.dataSource = fromQt(cmbDataSource->currentText().trimmed());
    f.driver = fromQt(cmbDriver->currentText().trimmed());
    f.server = fromQt(txtServer->text().trimmed());
    f.port = fromQt(txtPort->text().trimmed());
    f.database = fromQt(txtDatabase->text().trimmed());
    f.user = fromQt(txtUser->text());
    f.password = fromQt(txtPassword->text());
    f.folder = fromQt(txtFolder->text().trimmed());
    f.extension = fromQt(txtExtension->text().trimmed());
    return f;
}

void TConnectionDialog::showFields(const TConnectionFields& f) {
    m_filling = true;
    setKind(f.kind);
    txtFile->setText(toQt(f.file));
    txtSystemDatabase->setText(toQt(f.systemDatabase));
    cmbDataSource->setCurrentText(toQt(f.dataSource));
    cmbDriver->setCurrentText(toQt(f.driver));
    txtServer->setText(toQt(f.server));
    txtPort->setText(toQt(f.port));
    txtDatabase->setText(toQt(f.database));
    txtUser->setText(toQt(f.user));
    txtPassword->setText(toQt(f.password));
    txtFolder->setText(toQt(f.folder));
    txtExtension->setText(toQt(f.extension));
    showKindRows();
    m_fieldsEdited = false;
    m_filling = false;
}

void TConnectionDialog::showProperties(const std::string& text) {
    m_filling = true;
    const auto props = connectionProperties(text);
    tblProperties->clearContents();
    tblProperties->setRowCount(static_cast<int>(props.size()) + 1);
    for (size_t i = 0; i < props.size(); ++i) {
        tblProperties->setItem(static_cast<int>(i), 0, new QTableWidgetItem(toQt(props[i].first)));
        tblProperties->setItem(static_cast<int>(i), 1, new QTableWidgetItem(toQt(props[i].second)));
    }
    m_filling = false;
}

std::vector<TConnectionProperty> TConnectionDialog::properties() const {
    std::vector<TConnectionProperty> props;
    for (int row = 0; row < tblProperties->rowCount(); ++row) {
        const auto* key = tblProperties->item(row, 0);
        const auto* value = tblProperties->item(row, 1);
        props.emplace_back(key == nullptr ? std::string() : fromQt(key->text()),
                           value == nullptr ? std::string() : fromQt(value->text()));
    }
    return props;
}

std::string TConnectionDialog::connectionText() const {
    if (tabs->currentIndex() == 1) {
        return join(linesFromProperties(properties()), "\n");
    }
    return join(linesFromProperties(connectionProperties(fieldsText())), "\n");
}

std::string TConnectionDialog::fieldsText() const {
    // Untouched fields stand for the text as it came, which may hold keys the fields do not show.
    return m_fieldsEdited ? join(buildConnectionLines(fields()), "\n") : m_text;
}

void TConnectionDialog::tabChanged(int index) {
    if (index == m_shownTab) {
        return;
    }
    // Each tab takes over the other's text; a text the tab left cannot give goes back to that tab.
    try {
        if (index == 1) {
            m_text = fieldsText();
            showProperties(m_text);
        } else {
            m_text = join(linesFromProperties(properties()), "\n");
            showFields(fieldsFromConnectionText(m_text));
        }
        m_shownTab = index;
    } catch (const std::exception& e) {
        tabs->setCurrentIndex(m_shownTab);
        m_dialogs.showError(this, e.what());
    }
}

void TConnectionDialog::testConnection() {
    try {
        const std::string text = connectionText();
        size_t count = 0;
        {
            TWaitCursor wait;
            count = countSourceTables(text);
        }
        m_dialogs.showInformation(this, "The connection works: the source has " + std::to_string(count) +
                                            (count == 1 ? " table." : " tables."));
    } catch (const std::exception& e) {
        m_dialogs.showError(this, e.what());
    }
}

void TConnectionDialog::done(int result) {
    if (result == QDialog::Accepted) {
        try {
            m_result = connectionText();
        } catch (const std::exception& e) {
            m_dialogs.showError(this, e.what());
            return;
        }
    }
    QDialog::done(result);
}

bool BuildConnectionString(QWidget* parent, const TDialogs& dialogs, std::string& text) {
    TConnectionDialog dialog(parent, dialogs, text);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    text = dialog.builtText();
    return true;
}

}  // namespace tessel::wizard
