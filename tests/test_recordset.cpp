#include <data/Database.h>
#include <data/Recordset.h>
#include <gtest/gtest.h>
#include <support/DataFixture.h>
#include <support/Harness.h>

using namespace data;
using namespace testing_support;

namespace {

QStringList rowTexts(const Recordset& rs)
{
    QStringList cols;
    for (int i = 0; i < rs.fieldCount(); ++i)
        cols << rs.text(i);
    return {cols.join(QLatin1Char('|'))};
}

// Every row from the first, joined as text.
QStringList allRows(Recordset& rs)
{
    QStringList rows;
    if (rs.EOF_())
        return rows;
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext())
        rows << rowTexts(rs);
    return rows;
}

} // namespace

TEST(Recordset, ViewColumnsAreNamedFromTheEngineAndJoinHidesOrphans)
{
    DataFolder folder(sampleRowsSql());
    auto db = Database::open(folder.database());
    Recordset rs(db, gradeViewSql(), false);
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Test1.SNo,name,sex,age,Test2.SNo,Test2.CNo,mark,Test3.CNo,class,xuefen"));
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("test1.sno")), 0);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("NAME")), 1);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("Test2.CNo")), 5);
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("SNo")), -1);
    EXPECT_EQ(allRows(rs), (QStringList{QStringLiteral("1001|张三|男|20|1001|C1|90|C1|高等数学|4"),
                                        QStringLiteral("1002|李四|女|19|1002|C1|85.5|C1|高等数学|4")}));
}
