/*
 * Writes small project trees into a temporary folder and asks CompilerReadings::judge() about one
 * file in each, telling it the file's encoding, whether it has a BOM and whether it is pure ASCII.
 * judge_data() lists the trees with the expected verdict, the project file held responsible and
 * the configurations concerned; judge() writes a tree out and compares. The .vcxproj texts come
 * mostly from vcxproj(), which gives Debug and Release separate options. projectFileReadOnce()
 * covers what a CompilerReadings object remembers between calls.
 */
#include "projects/CompilerReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Needed for the verdict to be a cell of the test table, which Qt Test keeps as a QVariant.
Q_DECLARE_METATYPE(ECompilerVerdict)

namespace {

// Files of a tree: path -> contents.
using Tree = QList<QPair<QString, QByteArray>>;

// Builds a project with the configurations Debug|Win32 and Release|Win32, each with its own
// compiler options. `items` is pasted in as XML, so it has to consist of complete elements. For
// example, vcxproj("/utf-8", "", mainItems) gives /utf-8 to Debug and nothing of its own to
// Release.
QByteArray vcxproj(const QByteArray& debugOptions, const QByteArray& releaseOptions, const QByteArray& items)
{
    // %(AdditionalOptions) stands for the value inherited so far. Without it these groups would
    // replace options set earlier, and the Directory.Build.props row would lose its /utf-8.
    auto definition = [](const char* configuration, const QByteArray& options) {
        return "  <ItemDefinitionGroup Condition=\"'$(Configuration)|$(Platform)'=='" +
               QByteArray(configuration) + "'\">\n    <ClCompile>\n      <AdditionalOptions>" + options +
               " %(AdditionalOptions)</AdditionalOptions>\n    </ClCompile>\n  </ItemDefinitionGroup>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Project DefaultTargets=\"Build\" "
           "xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
           "  <ItemGroup Label=\"ProjectConfigurations\">\n"
           "    <ProjectConfiguration "
           "Include=\"Debug|Win32\"><Configuration>Debug</Configuration></ProjectConfiguration>\n"
           "    <ProjectConfiguration "
           "Include=\"Release|Win32\"><Configuration>Release</Configuration></ProjectConfiguration>\n"
           "  </ItemGroup>\n" +
           definition("Debug|Win32", debugOptions) + definition("Release|Win32", releaseOptions) +
           "  <ItemGroup>\n" + items + "  </ItemGroup>\n</Project>\n";
}

// Item paths use backslashes and are relative to the project file, while the rows ask about
// "inc/app.h" with a slash; the two spellings have to meet.
const QByteArray mainItems =
    "    <ClCompile Include=\"main.cpp\" />\n    <ClInclude Include=\"inc\\app.h\" />\n";

// The project path is relative to the .sln, so a tree using this text needs its project at
// proj/app.vcxproj.
const QByteArray solution =
    "Microsoft Visual Studio Solution File, Format Version 12.00\n"
    "Project(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = \"app\", \"proj\\app.vcxproj\", "
    "\"{11111111-2222-3333-4444-555555555555}\"\nEndProject\n";

} // namespace

// Whether MSVC reads a file as its target means, from .vcxproj, .sln, CMakeLists.txt and .csproj
// files written in a temporary folder.
class TestCompilerReading : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void projectFileReadOnce();
};

void TestCompilerReading::judge_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<QString>("file");
    QTest::addColumn<ECharacterCode>("code");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<bool>("asciiOnly");
    QTest::addColumn<ECompilerVerdict>("verdict");
    QTest::addColumn<QString>("project"); // relative to the tree; empty: none
    QTest::addColumn<QStringList>("configurations");

    const auto utf8 = ECharacterCode::UTF8;
    const auto sjis = ECharacterCode::SJIS;
    const auto fine = ECompilerVerdict::Fine;
    const auto asCodePage = ECompilerVerdict::MisreadAsCodePage;
    const auto asUtf8 = ECompilerVerdict::MisreadAsUtf8;
    const auto notDetermined = ECompilerVerdict::NotDetermined;
    // The empty list means that the verdict is not tied to particular configurations: either they
    // agree, or there is nothing to report.
    const QStringList all;
    const Tree without{{"app.vcxproj", vcxproj("/W4", "/W4", mainItems)}, {"main.cpp", "int main() {}\n"}};
    const Tree with{{"app.vcxproj", vcxproj("/W4 /utf-8", "/utf-8", mainItems)},
                    {"main.cpp", "int main() {}\n"}};
    // Debug reads UTF-8 and Release the code page, so without a BOM both UTF-8 and Shift_JIS are
    // misread by one of them. The tree has no main.cpp; judge() adds it.
    const Tree debugOnly{{"app.vcxproj", vcxproj("/utf-8", "", mainItems)}};

    QTest::addRow("vcxproj without /utf-8, UTF-8")
        << without << "main.cpp" << utf8 << false << false << asCodePage << "app.vcxproj" << all;
    // A BOM tells the compiler the encoding, whatever the options say.
    QTest::addRow("vcxproj without /utf-8, UTF-8 with BOM")
        << without << "main.cpp" << utf8 << true << false << fine << "app.vcxproj" << all;
    // ASCII bytes mean the same in UTF-8 and in the code page, so neither reading can be wrong.
    QTest::addRow("vcxproj without /utf-8, ASCII only")
        << without << "main.cpp" << utf8 << false << true << fine << "app.vcxproj" << all;
    // Shift_JIS is taken to be the code page that MSVC falls back to, so it is the missing /utf-8
    // that makes this right.
    QTest::addRow("vcxproj without /utf-8, Shift_JIS")
        << without << "main.cpp" << sjis << false << false << fine << "app.vcxproj" << all;
    // EUC-JP is neither the code page nor UTF-8, so it is misread with or without the option.
    QTest::addRow("vcxproj without /utf-8, EUC-JP") << without << "main.cpp" << ECharacterCode::EUC << false
                                                    << false << asCodePage << "app.vcxproj" << all;
    QTest::addRow("vcxproj with /utf-8, UTF-8")
        << with << "main.cpp" << utf8 << false << false << fine << "app.vcxproj" << all;
    QTest::addRow("vcxproj with /utf-8, Shift_JIS")
        << with << "main.cpp" << sjis << false << false << asUtf8 << "app.vcxproj" << all;
    // Headers are judged by the ClCompile options, although they are listed under another element.
    QTest::addRow("header listed as ClInclude")
        << with << "inc/app.h" << sjis << false << false << asUtf8 << "app.vcxproj" << all;
    QTest::addRow("Debug has /utf-8, Release not: UTF-8")
        << debugOnly << "main.cpp" << utf8 << false << false << asCodePage << "app.vcxproj"
        << QStringList{"Release|Win32"};
    // The same tree as in the row before, but the other configuration is at fault: Debug's /utf-8
    // is what misreads Shift_JIS.
    QTest::addRow("Debug has /utf-8, Release not: Shift_JIS")
        << debugOnly << "main.cpp" << sjis << false << false << asUtf8 << "app.vcxproj"
        << QStringList{"Debug|Win32"};
    QTest::addRow("Debug has /utf-8, Release not: UTF-8 with BOM")
        << debugOnly << "main.cpp" << utf8 << true << false << fine << "app.vcxproj" << all;
    // Code page 65001 is UTF-8, so this counts like /utf-8. The /execution-charset beside it sets
    // the encoding of strings in the built program and must not sway the verdict.
    QTest::addRow("/source-charset:.65001 on the item")
        << Tree{{"app.vcxproj",
                 vcxproj("", "",
                         "    <ClCompile Include=\"main.cpp\">\n      <AdditionalOptions>"
                         "/source-charset:.65001 /execution-charset:shift_jis</AdditionalOptions>\n"
                         "    </ClCompile>\n")}}
        << "main.cpp" << sjis << false << false << asUtf8 << "app.vcxproj" << all;
    // There is no ProjectConfigurations list and no XML namespace, so the names are gathered from
    // the conditions. Release has /utf-8 and Debug an empty group, which leaves Debug; it is
    // reported without a platform because the conditions name none.
    QTest::addRow("configurations only in conditions")
        << Tree{{"app.vcxproj",
                 "<Project><ItemDefinitionGroup Condition=\"'$(Configuration)'=='Release'\">"
                 "<ClCompile><AdditionalOptions>/utf-8</AdditionalOptions></ClCompile>"
                 "</ItemDefinitionGroup><ItemDefinitionGroup Condition=\"'$(Configuration)'=="
                 "'Debug'\"/><ItemGroup><ClCompile Include=\"main.cpp\"/></ItemGroup></Project>"}}
        << "main.cpp" << utf8 << false << false << asCodePage << "app.vcxproj" << QStringList{"Debug"};
    // Release lacks /utf-8 but does not compile the file, so Debug alone decides.
    QTest::addRow("excluded from the build where it lacks /utf-8")
        << Tree{{"app.vcxproj",
                 vcxproj("/utf-8", "",
                         "    <ClCompile Include=\"main.cpp\">\n      <ExcludedFromBuild Condition=\""
                         "'$(Configuration)|$(Platform)'=='Release|Win32'\">true</ExcludedFromBuild>\n"
                         "    </ClCompile>\n")}}
        << "main.cpp" << utf8 << false << false << fine << "app.vcxproj" << all;
    // A file that no configuration compiles is treated as belonging to no project, hence the empty
    // project cell.
    QTest::addRow("excluded from every build")
        << Tree{{"app.vcxproj", vcxproj("", "",
                                        "    <ClCompile Include=\"main.cpp\">\n      <ExcludedFromBuild>true"
                                        "</ExcludedFromBuild>\n    </ClCompile>\n")}}
        << "main.cpp" << utf8 << false << false << fine << QString() << all;
    // "**" spans folders of any depth, and the backslashes have to match src/deep/x.cpp.
    QTest::addRow("wildcard item, backslashes")
        << Tree{{"app.vcxproj", vcxproj("", "", "    <ClCompile Include=\"src\\**\\*.cpp\" />\n")}}
        << "src/deep/x.cpp" << utf8 << false << false << asCodePage << "app.vcxproj" << all;
    // The project does not mention the props file; it is found in the folder above, as MSBuild
    // does, and its option arrives through %(AdditionalOptions).
    QTest::addRow("Directory.Build.props with /utf-8")
        << Tree{{"Directory.Build.props",
                 "<Project><ItemDefinitionGroup><ClCompile><AdditionalOptions>/utf-8 %(AdditionalOptions)"
                 "</AdditionalOptions></ClCompile></ItemDefinitionGroup></Project>\n"},
                {"app/app.vcxproj", vcxproj("", "", mainItems)}}
        << "app/main.cpp" << utf8 << false << false << fine << "app/app.vcxproj" << all;
    // Neither src nor the folder above it holds a .vcxproj. The way there leads through the .sln
    // above, then from the project's own folder back along "..\src".
    QTest::addRow(".sln names a project in a subfolder")
        << Tree{{"all.sln", solution},
                {"proj/app.vcxproj", vcxproj("", "", "    <ClCompile Include=\"..\\src\\main.cpp\" />\n")}}
        << "src/main.cpp" << utf8 << false << false << asCodePage << "proj/app.vcxproj" << all;
    QTest::addRow("file in no project")
        << without << "other/tool.cpp" << utf8 << false << false << fine << QString() << all;
    // Lying in the project's folder is not enough: the file has to match an item.
    QTest::addRow("not an item of the project beside it")
        << without << "unlisted.cpp" << utf8 << false << false << fine << QString() << all;
    // The option has to be recognised inside the generator expression, where a ">" follows it
    // directly.
    QTest::addRow("CMake generator expression for MSVC")
        << Tree{{"CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(app CXX)\n"
                                   "add_compile_options($<$<CXX_COMPILER_ID:MSVC>:/utf-8>)\n"
                                   "add_executable(app src/main.cpp)\n"}}
        << "src/main.cpp" << sjis << false << false << asUtf8 << "CMakeLists.txt" << all;
    // The option stands in the subfolder's file, so that file is named as the project and not the
    // one at the top. The remark after if(MSVC) must not hide the condition.
    QTest::addRow("CMake if(MSVC) in the subfolder's file")
        << Tree{{"CMakeLists.txt", "project(app CXX)\nadd_subdirectory(src)\n"},
                {"src/CMakeLists.txt", "add_library(core core.cpp)\nif(MSVC) # Visual Studio\n"
                                       "  target_compile_options(core PRIVATE /W4 /utf-8)\nendif()\n"}}
        << "src/core.cpp" << utf8 << false << false << fine << "src/CMakeLists.txt" << all;
    // The commented-out /utf-8 does not count. Since the file does set options for MSVC, its
    // absence is taken as a finding, unlike in the row that names no MSVC option.
    QTest::addRow("CMake MSVC without /utf-8")
        << Tree{{"CMakeLists.txt", "if(MSVC)\n  string(APPEND CMAKE_CXX_FLAGS \" /W4\")\nendif()\n"
                                   "# add_compile_options(/utf-8)\n"}}
        << "main.cpp" << utf8 << false << false << asCodePage << "CMakeLists.txt" << all;
    // The variable may hold /utf-8 or not, so neither verdict can be given.
    QTest::addRow("CMake options through a variable")
        << Tree{{"CMakeLists.txt", "if(MSVC)\n  add_compile_options(${APP_MSVC_FLAGS})\nendif()\n"}}
        << "main.cpp" << utf8 << false << false << notDetermined << "CMakeLists.txt" << all;
    QTest::addRow("CMake naming no MSVC option")
        << Tree{{"CMakeLists.txt", "project(app C)\nadd_executable(app main.c)\n"}} << "main.c" << utf8
        << false << false << notDetermined << "CMakeLists.txt" << all;
    // Fine and without a project, where a C or C++ file beside the same CMakeLists.txt would be
    // NotDetermined.
    QTest::addRow("CMake, not a C or C++ file") << Tree{{"CMakeLists.txt", "project(app C)\n"}} << "notes.txt"
                                                << utf8 << false << false << fine << QString() << all;
    QTest::addRow(".csproj: nothing to say")
        << Tree{{"app.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n"}} << "Program.cs" << utf8
        << false << false << fine << QString() << all;
}

void TestCompilerReading::judge()
{
    QFETCH(Tree, tree);
    QFETCH(QString, file);
    QFETCH(ECharacterCode, code);
    QFETCH(bool, bom);
    QFETCH(bool, asciiOnly);
    QFETCH(ECompilerVerdict, verdict);
    QFETCH(QString, project);
    QFETCH(QStringList, configurations);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Added last so that contents given by the tree win: the loop skips a path that already
    // exists. In the `without` tree main.cpp keeps its own text; "unlisted.cpp" is created here.
    tree.append({file, "\n"});
    for (const auto& [path, contents] : tree) {
        const QString where = dir.filePath(path);
        QVERIFY(QDir().mkpath(QFileInfo(where).absolutePath()));
        QFile out(where);
        // Has to come before open(), since opening for writing would create or empty the file.
        if (out.exists())
            continue;
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(contents), contents.size());
    }

    CompilerReadings readings;
    // The encoding is told and not detected: the judged file holds plain ASCII on disk, whatever
    // the row claims.
    const CompilerReading read = readings.judge(dir.filePath(file), code, bom, asciiOnly);
    QCOMPARE(read.verdict, verdict);
    // An empty cell needs its own branch, because filePath("") would name the temporary folder
    // instead of nothing.
    QCOMPARE(read.project,
             project.isEmpty() ? QString() : QFileInfo(dir.filePath(project)).absoluteFilePath());
    QCOMPARE(read.configurations, configurations);
    // The way out proposed for a misread file is UTF-8 with a BOM, which the rows above judge fine
    // both where /utf-8 is set and where it is not.
    if (read.misread()) {
        QCOMPARE(read.keepCode, ECharacterCode::UTF8);
        QCOMPARE(read.keepBom, EBomChoice::Add);
    }
}

// A batch reads each project file once: one changed after the first file still judges the next.
void TestCompilerReading::projectFileReadOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile project(dir.filePath("app.vcxproj"));
    QVERIFY(project.open(QIODevice::WriteOnly));
    // The wildcard makes a.cpp and b.cpp items by path alone; neither is created on disk.
    project.write(vcxproj("", "", "    <ClCompile Include=\"*.cpp\" />\n"));
    // Closing flushes the buffer; otherwise judge() could read an incomplete project.
    project.close();
    CompilerReadings readings;
    QCOMPARE(readings.judge(dir.filePath("a.cpp"), ECharacterCode::UTF8, false).verdict,
             ECompilerVerdict::MisreadAsCodePage);
    QVERIFY(project.open(QIODevice::WriteOnly | QIODevice::Truncate));
    project.write(vcxproj("/utf-8", "/utf-8", "    <ClCompile Include=\"*.cpp\" />\n"));
    project.close();
    // A second file is asked about, so the old verdict has to come from the remembered project and
    // not from a remembered answer for a.cpp.
    QCOMPARE(readings.judge(dir.filePath("b.cpp"), ECharacterCode::UTF8, false).verdict,
             ECompilerVerdict::MisreadAsCodePage);
    // A new object reads the changed project. This shows that the rewrite reached the disk and
    // that the verdict before it came from memory.
    QCOMPARE(CompilerReadings().judge(dir.filePath("b.cpp"), ECharacterCode::UTF8, false).verdict,
             ECompilerVerdict::Fine);
}

QTEST_GUILESS_MAIN(TestCompilerReading)
#include "tst_compilerreading.moc"
