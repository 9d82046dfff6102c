#include "DataControl.h"

#include "Database.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPolygon>
#include <utility>
#include <toolkit/Guard.h>
#include <toolkit/MessageBox.h>

namespace data {

namespace {

// A triangle pointing left or right, with a bar at its tip for the first and last row.
QIcon arrowIcon(bool left, bool bar)
{
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const int tip = left ? 4 : 12, base = left ? 11 : 5;
    p.drawPolygon(QPolygon({QPoint(tip, 8), QPoint(base, 3), QPoint(base, 13)}));
    if (bar)
        p.drawRect(left ? 2 : 12, 3, 2, 10);
    return QIcon(pm);
}

constexpr int kFlagsExclamation = 48;

} // namespace

DataControl::DataControl(QWidget* parent, const QString& name)
    : QWidget(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto button = [this](const char* objectName, bool left, bool bar, int act) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setIcon(arrowIcon(left, bar));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, act] { arrow(act); });
        return b;
    };
    m_first = button("First", true, true, action::MoveFirst);
    m_previous = button("Previous", true, false, action::MovePrevious);
    m_next = button("Next", false, false, action::MoveNext);
    m_last = button("Last", false, true, action::MoveLast);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Caption"));
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setIndent(4);
    m_caption->setAutoFillBackground(true);
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);
}

// Ending the program writes nothing: the record source is just closed.
DataControl::~DataControl() = default;

void DataControl::resizeEvent(QResizeEvent* event)
{
    // Square arrows, as high as the strip, narrower where the strip is short of room for its caption.
    const int side = std::max(12, std::min(height(), width() / 8));
    for (QToolButton* b : {m_first, m_previous, m_next, m_last})
        b->setFixedWidth(side);
    QWidget::resizeEvent(event);
}

QString DataControl::Caption() const { return m_caption->text(); }
void DataControl::setCaption(const QString& caption) { m_caption->setText(caption); }

void DataControl::bind(QLineEdit* box, const QString& dataField)
{
    Binding b;
    b.box = box;
    b.field = dataField;
    if (m_recordset) {
        b.column = m_recordset->fieldIndex(dataField);
        fillBox(b);
    }
    m_bindings.push_back(b);
}

void DataControl::openRecordset()
{
    m_recordset.reset();
    try {
        auto db = Database::open(m_databaseName, m_readOnly);
        auto rs = std::make_unique<data::Recordset>(db, m_recordSource, m_readOnly);
        rs->setListener(this);
        m_recordset = std::move(rs);
    } catch (const DataError&) {
        fillBoxes();
        throw;
    }
    for (auto& b : m_bindings) {
        b.column = m_recordset->fieldIndex(b.field);
        if (b.column < 0)
            qWarning("Data1: the record source has no column %s", qPrintable(b.field));
    }
    afterMove();
}

void DataControl::open()
{
    try {
        openRecordset();
    } catch (const DataError& e) {
        raiseError(e);
    }
}

bool DataControl::unload()
{
    if (!m_recordset)
        return true;
    int Action = action::Unload;
    int Save = isDirty() ? 1 : 0;
    if (m_validate)
        m_validate(Action, Save);
    if (Action == action::Cancel)
        return false;
    if (Save && isDirty() && m_recordset->isWritable()) {
        try {
            writeChanges();
        } catch (const DataError& e) {
            raiseError(e);
            // The window stays open with what was typed, so nothing is lost unseen; but once the
            // file was replaced nothing can ever be written here, and the window must be able to go.
            if (e.number() != err::FileReplaced)
                return false;
        }
    }
    m_recordset.reset();
    return true;
}

void DataControl::Refresh() { openRecordset(); }

void DataControl::UpdateRecord()
{
    data::Recordset& rs = Recordset();
    if (rs.isReadOnly())
        throw DataError(err::ReadOnly, describeError(err::ReadOnly));
    writeChanges();
    fillBoxes();
}

Recordset& DataControl::Recordset()
{
    if (!m_recordset)
        throw DataError(err::ObjectClosed, describeError(err::ObjectClosed));
    return *m_recordset;
}

bool DataControl::isDirty() const
{
    for (const auto& b : m_bindings)
        if (b.box && b.box->text() != b.shown)
            return true;
    return false;
}

QMap<int, QString> DataControl::changes() const
{
    QMap<int, QString> out;
    for (const auto& b : m_bindings)
        if (b.box && b.column >= 0 && b.box->text() != b.shown)
            out.insert(b.column, b.box->text());
    return out;
}

void DataControl::writeChanges()
{
    try {
        m_recordset->writeRow(changes());
    } catch (const DataError& e) {
        throw byLabel(e);
    }
}

namespace {
// The label that names a box (its buddy), without the colon that ends it.
QString labelOf(const QLineEdit* box)
{
    for (const QLabel* label : box->window()->findChildren<QLabel*>()) {
        if (label->buddy() != box)
            continue;
        QString name = label->text().trimmed();
        while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        return name.trimmed();
    }
    return QString();
}
} // namespace

// A refused value is named as the user knows its box, so that the user can tell what to mend.
DataError DataControl::byLabel(const DataError& e) const
{
    if (e.field().isEmpty() || !m_recordset)
        return e;
    const int column = m_recordset->fieldIndex(e.field());
    for (const auto& b : m_bindings) {
        if (!b.box || column < 0 || b.column != column)
            continue;
        const QString label = labelOf(b.box);
        if (!label.isEmpty())
            return e.renamed(label);
    }
    return e;
}

QString DataControl::describe(int DataErr) const
{
    return m_reporting && m_reporting->number() == DataErr ? m_reporting->description() : describeError(DataErr);
}

void DataControl::markClean()
{
    for (auto& b : m_bindings)
        if (b.box)
            b.shown = b.box->text();
}

void DataControl::fillBox(Binding& b)
{
    if (!b.box)
        return;
    QString text;
    if (m_recordset && b.column >= 0) {
        try {
            text = m_recordset->text(b.column);
        } catch (const DataError&) {
            // A deleted row shows nothing.
        }
    }
    // Setting a box lays its text out again; one that already shows the text is left as it is.
    if (b.box->text() != text)
        b.box->setText(text);
    b.shown = b.box->text(); // as the box keeps it
}

void DataControl::fillBoxes()
{
    for (auto& b : m_bindings)
        fillBox(b);
}

void DataControl::beforeAction(int act)
{
    if (m_quietValidate)
        return;
    int Action = act;
    int Save = isDirty() ? 1 : 0;
    if (m_validate)
        m_validate(Action, Save);
    if (Action == action::Cancel)
        throw DataError(err::Cancelled, describeError(err::Cancelled));
    if (act == action::Delete) {
        // The row goes; what was typed into it goes with it.
        markClean();
        return;
    }
    if (Save && isDirty() && m_recordset && m_recordset->isWritable()) {
        writeChanges();
        markClean();
    }
    // Otherwise the changes are dropped: the boxes show the next row.
}

void DataControl::afterMove()
{
    if (m_holdReposition) {
        m_heldMove = true;
        return;
    }
    fillBoxes();
    if (m_reposition)
        m_reposition();
}

void DataControl::raiseError(const DataError& e)
{
    int Response = 1;
    if (m_error) {
        const DataError* outer = std::exchange(m_reporting, &e);
        try {
            m_error(e.number(), Response);
        } catch (...) {
            m_reporting = outer;
            throw;
        }
        m_reporting = outer;
    }
    if (Response != 0)
        toolkit::msgBox(e.description(), kFlagsExclamation);
}

// The arrows stop at either end. The record source only learns that a row was the last by moving
// past it, so that move and the one back are made as one: the first raises validate and writes,
// the way back raises nothing, and a single reposition follows on the row where the move ended.
void DataControl::stepStoppingAtEnd(bool forward)
{
    data::Recordset& rs = *m_recordset;
    m_holdReposition = true;
    m_heldMove = false;
    auto release = [this] {
        m_holdReposition = m_quietValidate = false;
        if (std::exchange(m_heldMove, false))
            afterMove();
    };
    try {
        forward ? rs.MoveNext() : rs.MovePrevious();
        if (forward ? rs.EOF_() : rs.BOF_()) {
            m_quietValidate = true;
            forward ? rs.MoveLast() : rs.MoveFirst();
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

void DataControl::arrow(int act)
{
    toolkit::guarded([&] {
        try {
            data::Recordset& rs = Recordset();
            if (!rs.hasCurrentRow() && rs.EOF_() && rs.BOF_())
                return; // nothing to move to
            switch (act) {
            case action::MoveFirst:
                rs.MoveFirst();
                break;
            case action::MoveLast:
                rs.MoveLast();
                break;
            case action::MoveNext:
                if (rs.EOF_())
                    rs.MoveLast(); // from no row (the last one deleted) to the last
                else
                    stepStoppingAtEnd(true);
                break;
            case action::MovePrevious:
                if (rs.BOF_())
                    rs.MoveFirst();
                else
                    stepStoppingAtEnd(false);
                break;
            }
        } catch (const DataError& e) {
            if (e.number() != err::Cancelled)
                raiseError(e);
        }
    });
}

} // namespace data
