#!/usr/bin/env python3
"""scripts/check-threads.py on the source tree and on small trees with a place planted."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-threads.py")

README = """# platform

Listed exceptions, each with why it stays.

| where | idiom | why it stays |
|---|---|---|
{rows}
"""
LISTED = "| `lib/Pool.cpp` | QtConcurrent | a parallel map awaited before the caller goes on |"


def check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                          text=True)


class CheckThreadsTest(unittest.TestCase):
    def tree(self, files, rows=(LISTED,)):
        """A tree with the listed place, `files` beside it and the table of `rows`."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        all_files = {
            "platform/README.md": README.format(rows="\n".join(rows)),
            "lib/Pool.cpp": "#include <QtConcurrent/QtConcurrentMap>\n"
                            "void f() { QtConcurrent::blockingMap(list, g); }\n",
            **files,
        }
        for path, text in all_files.items():
            full = os.path.join(folder.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return folder.name

    def test_theSourceTreeKeepsToItsList(self):
        result = check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_aListedPlaceAndTheTwoWaysAndWhatIsNoCodePass(self):
        root = self.tree({
            "platform/Background.h": "auto f = QtConcurrent::run(work);\n",
            "tests/lib/ServerTest.cpp": "std::thread server(serve);\n",
            "lib/Quiet.cpp": "// no std::thread here, nor QThreadPool pool;\n"
                             "/* QCoreApplication::processEvents(); */\n"
                             "const char* text = \"std::this_thread::sleep_for\";\n"
                             "std::this_thread::get_id();\n",
        })
        result = check(root)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_eachPlantedIdiomOutsideTheListFails(self):
        planted = {
            "std::thread": "std::thread t([] {});\nt.join();",
            "QThreadPool": "QThreadPool::globalInstance()->start([] {});",
            "QThread": "worker->moveToThread(thread);",
            "detach": "std::jthread([] {}).detach();",
            "processEvents": "QCoreApplication::processEvents();",
            "QEventLoop": "QEventLoop loop;\nloop.exec();",
            "sleep": "QThread::msleep(10);",
            "std::async": "auto f = std::async(work);",
            "QRunnable": "class Job : public QRunnable {};",
        }
        for idiom, code in planted.items():
            with self.subTest(idiom=idiom):
                result = check(self.tree({"lib/Planted.cpp": "void f() {\n" + code + "\n}\n"}))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("lib/Planted.cpp:2: " + idiom, result.stdout)

    def test_theOrdinarySpellingsOfAnIdiomAreEachAPlace(self):
        planted = {
            "a second use in a listed file": ("lib/Pool.cpp",
                "#include <QtConcurrent/QtConcurrentMap>\n"
                "void f() { QtConcurrent::blockingMap(list, g); }\n"
                "void h() { QtConcurrent::blockingMap(other, g); }\n", "QtConcurrent"),
            "a pool held in a variable": ("lib/Planted.cpp",
                "void f() {\n    QThreadPool* pool = QThreadPool::globalInstance();\n"
                "    pool->start([] {});\n}\n", "QThreadPool"),
            "a QThread object": ("lib/Planted.cpp",
                "void f() {\n    QThread worker;\n    worker.start();\n}\n", "QThread"),
            "a QThread made by make_unique": ("lib/Planted.cpp",
                "void f() {\n    auto worker = std::make_unique<QThread>();\n}\n", "QThread"),
            "a call split over two lines": ("lib/Planted.cpp",
                "void f() {\n    auto done = QtConcurrent::\n        run(work);\n}\n",
                "QtConcurrent"),
            "using namespace QtConcurrent": ("lib/Planted.cpp",
                "using namespace QtConcurrent;\nvoid f() { auto done = run(work); }\n",
                "QtConcurrent"),
            "a QThread made with new": ("lib/Planted.cpp",
                "void f() {\n    auto* worker = new QThread;\n}\n", "QThread"),
            "a pool made by make_unique": ("lib/Planted.cpp",
                "void f() {\n    auto pool = std::make_unique<QThreadPool>();\n}\n",
                "QThreadPool"),
            "a thread split over two lines": ("lib/Planted.cpp",
                "void f() {\n    std::\n        thread t(work);\n}\n", "std::thread"),
            "an event loop made by make_unique": ("lib/Planted.cpp",
                "void f() {\n    auto loop = std::make_unique<QEventLoop>();\n}\n",
                "QEventLoop"),
        }
        for what, (path, code, idiom) in planted.items():
            with self.subTest(what=what):
                result = check(self.tree({path: code}))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(path + ":", result.stdout)
                self.assertIn(idiom, result.stdout)

    def test_aFileWithAsManyPlacesAsItsRowCountsPasses(self):
        code = ("void f() { QtConcurrent::blockingMap(list, g); }\n"
                "void h() { QtConcurrent::blockingMap(other, g); }\n")
        counted = LISTED.replace("| QtConcurrent |", "| QtConcurrent (2) |")
        result = check(self.tree({"lib/Pool.cpp": code}, rows=(counted,)))
        self.assertEqual(result.returncode, 0, result.stdout)
        result = check(self.tree({}, rows=(counted,)))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("1 places of QtConcurrent", result.stdout)

    def test_aPointerToAPoolOrAThreadOrTheirStaticCallsAreNoPlace(self):
        code = ("class QThreadPool;\nclass QThread;\n"
                "void f(QThreadPool* pool, QThread* thread) {\n"
                "    if (QThread::currentThread() == thread) return;\n"
                "    QCoreApplication::processEvents;\n"
                "    connect(thread, &QThread::finished, this, &X::done);\n"
                "    loop.processEvents;\n"
                "    flags = QEventLoop::ExcludeUserInputEvents;\n}\n")
        result = check(self.tree({"lib/Quiet.cpp": code}))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_aRowThatNamesNothingOrGivesNoReasonFails(self):
        cases = {
            "no longer there": "| `lib/Gone.cpp` | std::thread | a thread that was once here |",
            "gives no reason": "| `lib/Other.cpp` | sleep | |",
            "unknown idiom": "| `lib/Other.cpp` | fibres | a way we never use here |",
        }
        for what, row in cases.items():
            with self.subTest(what=what):
                root = self.tree({"lib/Other.cpp": "void g() { usleep(5); }\n"},
                                 rows=(LISTED, row))
                result = check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(what, result.stdout)


if __name__ == "__main__":
    unittest.main()
