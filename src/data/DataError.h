#pragma once
#include <toolkit/Failure.h>

namespace data {

// The one failure type of the data layer: an error number and its description.
class DataError : public toolkit::Failure {
public:
    DataError(int number, const QString& description)
        : toolkit::Failure(description), m_number(number) {}
    // A refused value of one field: the description names the field, and what was refused
    // (detail) where that helps.
    static DataError ofField(int number, const QString& field, const QString& detail = QString());
    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return text(); }
    // The field refused, by the name the reporter knows it by; empty when none is known.
    const QString& field() const noexcept { return m_field; }
    // The same refusal, the field called by another name (the record source's, a window's label).
    DataError renamed(const QString& field) const { return ofField(m_number, field, m_detail); }

private:
    int m_number;
    QString m_field;
    QString m_detail;
};

// Error numbers of the data layer.
namespace err {
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022;
constexpr int FileNotFound = 3024;
constexpr int ReadOnly = 3027;
constexpr int SourceNotFound = 3078;
constexpr int TextTooLong = 3163;
constexpr int RowDeleted = 3167;
constexpr int LockedByOther = 3260;
constexpr int RequiredValue = 3314;
constexpr int ObjectClosed = 3420;
constexpr int TypeConversion = 3421;
constexpr int InvalidBookmark = 3159;
constexpr int NotSupported = 3251;
constexpr int UnrecognizedFormat = 3343;
constexpr int Cancelled = 3426;
constexpr int DiskFull = 3026;
constexpr int IoError = 3043;
constexpr int FileReplaced = 3044;
constexpr int NoPermission = 3051;
constexpr int EngineError = 3000;
} // namespace err

// The platform's description of an error number.
QString describeError(int number);

} // namespace data
