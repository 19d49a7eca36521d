import errno
import os
import tempfile
import unittest

import lexorn


class WordListTest(unittest.TestCase):
    def setUp(self):
        self.words = lexorn.load()
        self.words.clear()
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.addCleanup(self.words.clear)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_builds_a_database(self):
        with open(self.path("w.txt"), "wb") as f:
            f.write(b"pear\r\napple\r\nPear\r\napple\r\n\xe9t\xe9\r\n")
        self.words.append_from_file(self.path("w.txt"))
        self.words.append(b"a \"quoted\" one")
        self.words.sort()
        self.words.unique()
        self.assertEqual(self.words.make_lexorn(self.path("all.ini")), 5)
        self.assertEqual(self.read("all.ini"),
                         b"[word]\r\n0=\"Pear\"\r\n1=\"a \"quoted\" one\"\r\n2=\"apple\"\r\n"
                         b"3=\"pear\"\r\n4=\"\xe9t\xe9\"\r\n")
        self.assertEqual(self.words.make_lexorn(self.path("a.ini"), b"a"), 2)
        self.assertEqual(self.read("a.ini"), b"[word]\r\n0=\"a \"quoted\" one\"\r\n1=\"apple\"\r\n")

    def test_nothing_selected_touches_no_file(self):
        self.words.append(b"apple")
        self.assertEqual(self.words.make_lexorn(self.path("q.ini"), b"q"), 0)
        self.assertFalse(os.path.exists(self.path("q.ini")))

    def test_failures_raise(self):
        with self.assertRaises(OSError):
            self.words.append_from_file(self.path("missing.txt"))
        with self.assertRaises(OSError):
            self.words.make_lexorn(self.path("empty.ini"))  # the list is empty
        self.words.append(b"x")
        with self.assertRaises(OSError):
            self.words.make_lexorn(self.path("no/such/dir.ini"))
        with self.assertRaises(TypeError):
            self.words.append(12)
        with self.assertRaises(ValueError):
            self.words.append(b"a\0b")
        with self.assertRaises(ValueError):
            self.words.append("a\0b")
        with self.assertRaises(TypeError):
            self.words.make_lexorn(self.path("o.ini"), 1)
        with self.assertRaises(UnicodeEncodeError):
            self.words.append("\u017c", encoding="ascii")

    def test_failures_carry_the_systems_reason(self):
        os.mkdir(self.path("folder"))
        with open(self.path("read-only.ini"), "wb") as f:
            f.write(b"old")
        os.chmod(self.path("read-only.ini"), 0o444)
        # Root writes a file of mode 0444; no user writes this one.
        read_only = "/sys/kernel/notes" if os.geteuid() == 0 else self.path("read-only.ini")
        cases = [("append_from_file", self.path("missing.txt"), FileNotFoundError, errno.ENOENT),
                 ("append_from_file", self.path("folder"), IsADirectoryError, errno.EISDIR),
                 ("make_lexorn", self.path("folder"), IsADirectoryError, errno.EISDIR),
                 ("make_lexorn", self.path("no/such/dir.ini"), FileNotFoundError, errno.ENOENT),
                 ("make_lexorn", read_only, PermissionError, errno.EACCES)]
        self.words.append(b"x")
        for function, path, error, number in cases:
            with self.subTest(function=function, path=path):
                with self.assertRaises(error) as raised:
                    getattr(self.words, function)(path)
                self.assertEqual(raised.exception.errno, number)
                self.assertEqual(raised.exception.filename, path)

    def test_refused_calls_raise_their_own_error(self):
        # A forked child of a process whose call was running has a closed
        # library: every call is refused, none reported as done.
        import threading
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        self.words.append(b"x")
        writer = threading.Thread(target=self.words.make_lexorn, args=(fifo,), daemon=True)
        writer.start()
        import time
        time.sleep(0.2)
        child = os.fork()
        if child == 0:
            verdict = 0
            for call in (lambda: self.words.append(b"y"), self.words.clear, self.words.sort,
                         self.words.unique, lambda: self.words.make_lexorn(self.path("o.ini"))):
                try:
                    call()
                except lexorn.RefusedError:
                    verdict += 1
                except BaseException:
                    pass
            os._exit(verdict)
        _, status = os.waitpid(child, 0)
        with open(fifo, "rb") as reader:  # lets the writer finish
            reader.read()
        writer.join()
        self.assertEqual(os.waitstatus_to_exitcode(status), 5)

    def test_text_is_encoded(self):
        self.words.append("\u00e9t\u00e9")
        self.words.append("\u00e9t\u00e9", encoding="latin-1")
        self.words.append(b"\xc3\xa9cole")
        self.assertEqual(self.words.make_lexorn(self.path("e.ini"), "\u00e9"), 2)
        self.assertEqual(self.read("e.ini"),
                         b"[word]\r\n0=\"\xc3\xa9t\xc3\xa9\"\r\n1=\"\xc3\xa9cole\"\r\n")
        self.assertEqual(self.words.make_lexorn(self.path("l.ini"), "\u00e9", "latin-1"), 1)
        self.assertEqual(self.read("l.ini"), b"[word]\r\n0=\"\xe9t\xe9\"\r\n")

    def test_documented_and_versioned(self):
        self.assertEqual(lexorn.__version__, "1.0.0")
        for name in ("append", "append_from_file", "clear", "sort", "unique", "make_lexorn"):
            self.assertTrue(getattr(lexorn.WordList, name).__doc__, name)
            self.assertIn("return", getattr(lexorn.WordList, name).__annotations__, name)

    def test_one_list_per_process(self):
        lexorn.load().append(b"shared")
        self.assertEqual(self.words.make_lexorn(self.path("o.ini")), 1)


if __name__ == "__main__":
    unittest.main()
