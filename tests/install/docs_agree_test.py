"""The manual page and the README say what the program's own --help says:
every option of "velk-curves --help" and of "velk-curves apply --help", the
usage lines and apply's exit statuses.

    docs_agree_test.py PROGRAM MANUAL_PAGE README
"""
import os
import re
import subprocess
import sys
import unittest

PROGRAM, MANUAL, README = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


def help_text(*arguments):
    # No display: --help must not need one.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = subprocess.run([PROGRAM, *arguments, "--help"], capture_output=True, text=True,
                          env=environment, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def options(usage):
    """Each option line of a usage text ("  -o, --output OUT   ...") as the list
    of its names."""
    found = []
    for line in usage.splitlines():
        match = re.match(r"^  (-[-\w]+(?:, -[-\w]+)*)", line)
        if match:
            found.append(match.group(1).split(", "))
    return found


def names_option(text, option):
    return re.search(r"(?<![-\w])" + re.escape(option) + r"(?![-\w])", text) is not None


def rendered_manual():
    # Plain text, one paragraph a line: no wrapping, no hyphenation.
    done = subprocess.run(["groff", "-man", "-Tascii", "-rLL=400n", "-rHY=0", "-P-cbou", MANUAL],
                          capture_output=True, text=True, check=True)
    return re.sub(r"[ \t]+", " ", done.stdout)


class DocumentsAgreeWithHelp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program_usage = help_text()
        cls.apply_usage = help_text("apply")
        cls.manual = rendered_manual()
        with open(README, encoding="utf-8") as file:
            cls.readme = file.read()

    def test_the_help_texts_have_options(self):
        # Guards the parsing below: a changed layout must not pass unread.
        self.assertIn(["--version"], options(self.program_usage))
        self.assertIn(["-o", "--output"], options(self.apply_usage))

    def test_the_manual_names_every_option(self):
        for names in options(self.program_usage) + options(self.apply_usage):
            for name in names:
                self.assertTrue(names_option(self.manual, name), f"the manual page does not name {name}")

    def test_the_readme_names_every_option(self):
        for names in options(self.program_usage) + options(self.apply_usage):
            self.assertTrue(any(names_option(self.readme, name) for name in names),
                            f"the README names none of {', '.join(names)}")

    def test_the_manual_shows_the_usage_lines(self):
        lines = [match.group(1) for usage in (self.program_usage, self.apply_usage)
                 for match in re.finditer(r"^(?:Usage:|      ) (velk-curves.*)$", usage, re.M)]
        self.assertIn("velk-curves apply CURVES PICTURE... -o OUT [options]", lines)
        for line in lines:
            self.assertIn(line, self.manual, "the manual page's synopsis lacks a usage line")

    def test_the_exit_statuses_agree(self):
        match = re.search(r"^Exit status: (.*)$", self.apply_usage, re.M)
        self.assertIsNotNone(match, "apply --help gives no exit status")
        statuses = re.findall(r"(\d+) ([^,.]+)", match.group(1))
        self.assertEqual([s for s, _ in statuses], ["0", "1", "2"])
        section = self.manual.split("EXIT STATUS", 1)[-1].split("ENVIRONMENT", 1)[0]
        readme = re.search(r"Exit status[^.]*\.", re.sub(r"\s+", " ", self.readme))
        self.assertIsNotNone(readme, "the README gives no exit status")
        for status, _ in statuses:
            self.assertRegex(section, rf"(?m)^ *{status}\b", f"the manual page lacks exit status {status}")
            self.assertRegex(readme.group(0), rf"\b{status}\b", f"the README lacks exit status {status}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
