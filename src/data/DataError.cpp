/*
 * Maps the data layer's error numbers to Chinese messages for the user, and builds errors about
 * one field whose message ends with that field and the refused detail in full-width parentheses.
 */
#include "DataError.h"

namespace data {

QString describeError(int number)
{
    switch (number) {
    case err::NoCurrentRecord: return QStringLiteral("没有当前记录。");
    case err::DuplicateKey: return QStringLiteral("键值重复：该记录与表中已有的记录重复。");
    case err::FileNotFound: return QStringLiteral("找不到数据库文件。");
    case err::ReadOnly: return QStringLiteral("数据库或对象为只读，不能更新。");
    case err::SourceNotFound: return QStringLiteral("找不到记录源。");
    case err::TextTooLong: return QStringLiteral("字段太小，不能接受所要添加的数据。");
    case err::RowDeleted: return QStringLiteral("记录已被删除。");
    case err::LockedByOther: return QStringLiteral("数据库被其他用户锁定，不能更新。");
    case err::RequiredValue: return QStringLiteral("必填字段不能为空。");
    case err::ObjectClosed: return QStringLiteral("对象无效或未打开。");
    case err::TypeConversion: return QStringLiteral("数据类型转换错误。");
    case err::InvalidBookmark: return QStringLiteral("不是有效的书签。");
    case err::NotSupported: return QStringLiteral("该类型的记录集不支持此操作。");
    case err::UnrecognizedFormat: return QStringLiteral("不可识别的数据库格式。");
    case err::Cancelled: return QStringLiteral("操作已被取消。");
    case err::DiskFull: return QStringLiteral("磁盘已满，数据未能写入数据库。");
    case err::IoError: return QStringLiteral("读写数据库文件时发生磁盘错误。");
    case err::FileReplaced: return QStringLiteral("数据库文件已被替换或删除，请关闭窗口后重新打开。");
    case err::NoPermission: return QStringLiteral("没有访问数据库文件的权限。");
    // Any number without its own entry, EngineError among them, gets this prefix; it ends in a
    // colon so the engine's message can follow.
    default: return QStringLiteral("数据库引擎错误：");
    }
}

DataError DataError::ofField(int number, const QString& field, const QString& detail)
{
    QString named = describeError(number);
    // With field "name" alone this gives "…（name）"; with detail "abc" too, "…（name：abc）"; with
    // neither, the plain description.
    if (!field.isEmpty() || !detail.isEmpty())
        named += QStringLiteral("（") + (field.isEmpty() || detail.isEmpty() ? field + detail : field + QStringLiteral("：") + detail) + QStringLiteral("）");
    DataError e(number, named);
    // Field and detail are stored apart from the text so that renamed() can rebuild the message
    // under another field name.
    e.m_field = field;
    e.m_detail = detail;
    return e;
}

} // namespace data
