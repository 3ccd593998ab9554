#!/usr/bin/python3
"""The page, sumpleks.html, in Debian's Chromium, opened from file:// as a
person would use it: text typed or pasted, the button pressed, a machine
chosen, each kind of file downloaded, a source file dropped, each error hit.
Every result is compared with sumpleks-cli on the same input, byte for byte,
and the preview with its picture, pixel for pixel. Prints the page's size and
speed.

    SUMPLEKS_PAGE=build-web/web/sumpleks.html SUMPLEKS_CLI=build/cli/sumpleks-cli \\
        tests/web/page_test.py [-v]
    ... tests/web/page_test.py --screenshot    (writes web/page.png for the README)
"""
import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.abspath(os.environ.get("SUMPLEKS_PAGE", os.path.join(ROOT, "build-web/web/sumpleks.html")))
CLI = os.path.abspath(os.environ.get("SUMPLEKS_CLI", os.path.join(ROOT, "build/cli/sumpleks-cli")))
SCREENSHOT = os.path.join(ROOT, "web/page.png")
MACHINES = ["rk86", "mikrosha", "micro80", "ut88", "apogee", "partner", "specialist"]


def russian_prose(size):
    words = ["и", "в", "не", "на", "что", "Радио", "компьютер", "программа", "текст", "перекодировать",
             "строка", "буква", "экран", "память", "ассемблер", "монитор", "объявление", "съёмка", "Щука",
             "чаща", "юг", "ящик", "эхо", "жёлтый", "ФЛАГ", "Ёлка", "подъезд"]
    out, i = [], 0
    while sum(map(len, out)) < size:
        line = " ".join(words[(i * 7 + k * 3) % len(words)] for k in range(5 + i % 9))
        out.append(line + (", " if i % 4 else ". ") + "\n")
        i += 1
    return "".join(out)[:size]


# Every character of Windows-1251 (0x98 stands for none), with the tab and the other printable controls.
EVERY_1251 = bytes(b for b in range(0x20, 0x100) if b != 0x98).decode("cp1251")
TEXTS = {
    "Russian prose": russian_prose(3000),
    "every Windows-1251 character": "\t" + EVERY_1251[:100] + "\n" + EVERY_1251[100:] + "\n",
    "empty text": "",
    "long lines": "Ж" * 5000 + "\n" + "длинная строка " * 300 + "\nкороткая",
    "{|}~$": "{|}~$ и $5 {скидка}\n~`",
}


def cli(args, data, name="text"):
    """sumpleks-cli on data as the file name ('text', as the page names its text): (status, output, messages).
    Typographic characters are replaced, as the page does by default, except in a source (which keeps them)."""
    if "--source" not in args:
        args = args + ["--plain-punctuation"]
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        r = subprocess.run([CLI, "-o", "-"] + args + [name], cwd=work, capture_output=True)
        return r.returncode, r.stdout, r.stderr.decode()


def rgba_of_png(png, crop=None):
    """The pixels of a PNG as RGBA bytes (ImageMagick reads it), with its size."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(png)
        f.flush()
        size = subprocess.run(["identify", "-format", "%w %h", f.name], capture_output=True, check=True).stdout
        args = ["-crop", "%dx%d+%d+%d" % crop, "+repage"] if crop else []
        pixels = subprocess.run(["convert", f.name] + args + ["rgba:-"], capture_output=True, check=True).stdout
        return pixels, tuple(map(int, size.split()))


def recordings(work):
    """A tape file of a program for the Радио-86РК written by sumpleks-cli, castool's
    recording of it, and that recording altered by sox as a line and a deck alter
    it: {name: path}, the tape file's path, and its text as --decode reads it."""
    text = os.path.join(work, "hello.txt")
    with open(text, "w") as f:
        f.write("Привет, мир!\nКассета.\n")
    tape = os.path.join(work, "hello.rk")
    subprocess.run([CLI, "-q", "--format", "program", "-o", tape, text], check=True)
    cast = os.path.join(work, "castool.wav")
    subprocess.run(["castool", "convert", "rkr", tape, cast], check=True, capture_output=True)
    sox = ["sox", "-R", "-V1"]
    noise = os.path.join(work, "noise.wav")
    length = subprocess.run(["soxi", "-D", cast], capture_output=True, check=True, text=True).stdout.strip()
    subprocess.run(sox + ["-n", "-r", "44000", "-b", "16", "-c", "1", noise, "synth", length, "whitenoise", "vol", "0.3"],
                   check=True)
    made = {"castool's": cast, "noisy": os.path.join(work, "noisy.wav"), "6 % fast": os.path.join(work, "fast.wav")}
    subprocess.run(sox + ["-m", "-v", "1", cast, "-v", "1", noise, "-b", "16", made["noisy"]], check=True)
    subprocess.run(sox + [cast, "-b", "16", made["6 % fast"], "speed", "1.06"], check=True)
    decoded = subprocess.run([CLI, "--decode", tape], capture_output=True, check=True).stdout.decode()
    return made, tape, decoded


class Browser:
    def __init__(self, downloads, arguments=()):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        self.profile = tempfile.mkdtemp(prefix="sumpleks-chromium-")
        for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" + self.profile, "--window-size=1100,900", "--lang=ru"] + list(arguments):
            options.add_argument(a)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.downloads = downloads
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        self.driver.execute_cdp_cmd("Browser.grantPermissions",
                                    {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

    def open(self):
        """The page afresh: what it remembered from earlier tests forgotten."""
        self.reload()
        self.js("localStorage.clear()")
        self.reload()

    def reload(self):
        """The page loaded again, as a person reloads it."""
        self.driver.get("file://" + PAGE)
        self.wait(lambda: self.js("return document.body.dataset.ready === 'yes'"), "the page to start")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def wait(self, condition, what, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if condition():
                return
            time.sleep(0.05)
        raise AssertionError("waited %d s for %s" % (seconds, what))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def paste(self, text):
        """Text into the input area as a paste puts it there: the value, then an input event."""
        self.js("const m = document.getElementById('Memo1'); m.value = arguments[0];"
                "m.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}));", text)
        self.settle()

    def settle(self):
        """Until the page has done what it does after the next frame (the recoding after a keystroke, the screen)."""
        self.wait(lambda: not self.js("return sumpleksPage.pending()"), "the page to settle")

    def press(self):
        self.element("Button1").click()

    def output(self):
        self.settle()
        return self.js("return sumpleksPage.output()")

    def messages(self):
        self.settle()
        return self.element("messages").text

    def choose(self, select, value):
        self.js("const s = document.getElementById(arguments[0]); s.value = arguments[1];"
                "s.dispatchEvent(new Event('change'));", select, value)
        self.settle()

    def download(self, button):
        """Clicks a download button: the file it saves, (name, bytes); None when an error is shown instead."""
        before = set(os.listdir(self.downloads))
        self.element(button).click()
        end = time.time() + 10
        while time.time() < end:
            new = [n for n in set(os.listdir(self.downloads)) - before if not n.endswith(".crdownload")]
            if new:
                time.sleep(0.1)
                path = os.path.join(self.downloads, new[0])
                with open(path, "rb") as f:
                    data = f.read()
                os.remove(path)
                return new[0], data
            if self.element("messages").get_attribute("class") == "error" and self.messages():
                time.sleep(0.5)
                assert set(os.listdir(self.downloads)) == before, "a file came with the error"
                return None
            time.sleep(0.05)
        raise AssertionError("neither a file nor an error after " + button)

    def preview_png(self):
        """The preview's canvas, and which pixel rows of the picture it shows from."""
        self.settle()
        url = self.js("return document.getElementById('screen').toDataURL('image/png')")
        top = self.js("const b = document.getElementById('screenBox'), c = document.getElementById('screen');"
                      "return Math.max(0, Math.min(b.scrollTop, b.scrollHeight - c.height));")
        return base64.b64decode(url.split(",", 1)[1]), top


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(PAGE):
            raise AssertionError("no page at %s: build it with web/build.sh" % PAGE)
        cls.downloads = tempfile.mkdtemp(prefix="sumpleks-downloads-")
        cls.browser = Browser(cls.downloads)
        cls.browser.open()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def setUp(self):
        self.browser.open()  # afresh: nothing chosen, nothing shown

    def test_output_is_sumpleks_clis_text_for_the_machine_with_the_windows_line_ends(self):
        b = self.browser
        for machine in ["rk86", "mikrosha", "specialist"]:
            b.choose("machine", machine)
            for what, text in TEXTS.items():
                with self.subTest(machine=machine, text=what):
                    b.paste(text)
                    b.press()
                    out = b.output()
                    self.assertNotIn("\n", out.replace("\r\n", ""), "every line ends in CR LF")
                    status, expected, _ = cli(["--machine", machine], text.encode())
                    self.assertEqual(status, 0)
                    self.assertEqual(out.replace("\r\n", "\n").encode(), expected)
                    self.assertEqual(b.element("Memo2").get_attribute("value"), out.replace("\r\n", "\n"))
        # Typed with the keyboard, as the window's example.
        b.paste("")
        b.element("Memo1").send_keys("Привет" + Keys.ENTER + "Мир")
        b.press()
        self.assertEqual(b.output(), "priwet\r\nmir\r\n")

    def test_preview_is_sumpleks_clis_picture_on_every_machine(self):
        b = self.browser
        for machine in MACHINES:
            for what in TEXTS if machine == "rk86" else ["Russian prose", "{|}~$", "every Windows-1251 character"]:
                with self.subTest(machine=machine, text=what):
                    b.choose("machine", machine)
                    b.paste(TEXTS[what])
                    _, png, _ = cli(["--format", "png", "--machine", machine], TEXTS[what].encode())
                    for scroll in ["bottom", "top"]:
                        b.js("const b = document.getElementById('screenBox'); b.scrollTop = arguments[0] === 'top' ? 0 : b.scrollHeight;"
                             "b.dispatchEvent(new Event('scroll'));", scroll)
                        shown, top = b.preview_png()
                        pixels, (w, h) = rgba_of_png(shown)
                        expected, (width, _) = rgba_of_png(png, (w, h, 0, top))
                        self.assertEqual(w, width)
                        self.assertTrue(pixels == expected, "%s, %s, from row %d" % (machine, scroll, top))

    def test_downloads_are_sumpleks_clis_files(self):
        b = self.browser
        text = TEXTS["Russian prose"]
        # The program tape for the Микроша, from a pasted text.
        b.paste(text)
        b.choose("machine", "mikrosha")
        name, data = b.download("saveProgram")
        self.assertEqual(name, "text-program.rkm")
        self.assertEqual(data, cli(["--format", "program", "--machine", "mikrosha"], text.encode())[1])
        # Its recording, byte for byte sumpleks-cli's.
        name, data = b.download("saveProgramWav")
        self.assertEqual(name, "text-program.wav")
        self.assertEqual(data, cli(["--format", "program", "--machine", "mikrosha", "--wav"], text.encode())[1])
        for machine in MACHINES:
            with self.subTest(machine=machine):
                b.choose("machine", machine)
                b.element("org").clear()
                b.element("org").send_keys("3000h")
                b.js("document.getElementById('tapeZero').checked = true")
                if machine == "specialist":  # (the data tape's recording, on the machine with its own layout)
                    name, data = b.download("saveTapeWav")
                    self.assertEqual(data, cli(["--format", "tape", "--org", "3000h", "--zero", "--machine", machine,
                                                "--wav"], text.encode())[1])
                name, data = b.download("saveTape")
                self.assertEqual(name, "text-data" + (".rk" if machine == "rk86" else "." + name.split(".")[-1]))
                self.assertEqual(data, cli(["--format", "tape", "--org", "3000h", "--zero", "--machine", machine],
                                           text.encode())[1])
                name, data = b.download("saveBin")
                self.assertEqual(name, "text.bin")
                self.assertEqual(data, cli(["--format", "bin", "--zero", "--machine", machine], text.encode())[1])
        b.choose("machine", "rk86")
        # The load address as the monitors write it: each of these is 3000h.
        expected = cli(["--format", "tape", "--org", "3000h", "--zero"], text.encode())[1]
        for org in ["3000", "#3000", "$3000", "0x3000", "3000h"]:
            b.element("org").clear()
            b.element("org").send_keys(org)
            self.assertEqual(b.download("saveTape")[1], expected, org)
        b.element("org").clear()
        for what, other in TEXTS.items():
            with self.subTest(text=what):
                b.paste(other)
                for button, args in [("saveProgram", ["--format", "program"]), ("saveTape", ["--format", "tape", "--zero"]),
                                     ("saveBin", ["--format", "bin", "--zero"]), ("saveAsm", ["--format", "asm"])]:
                    status, expected, messages = cli(args, other.encode())
                    got = b.download(button)
                    if other or button == "saveTape":  # (a data tape of an empty text holds its 00h)
                        self.assertEqual(status, 0)
                        self.assertEqual(got[1], expected, button)
                    else:  # (an empty text makes no program and no empty file)
                        self.assertIsNone(got, button)
                        self.assertEqual(b.messages(), "Слева нет текста: сначала введите или откройте его.")
        b.paste(text)
        for directive, quote, zero, label in [("DB", "'", False, ""), ("defm", '"', True, "msg"), (".db", "'", True, "")]:
            with self.subTest(directive=directive, quote=quote):
                b.choose("directive", directive)
                b.choose("quote", quote)
                b.js("document.getElementById('asmZero').checked = arguments[0]", zero)
                b.element("label").clear()
                b.element("label").send_keys(label)
                args = ["--format", "asm", "--directive", directive, "--quote", quote] + (["--zero"] if zero else [])
                args += ["--label", label] if label else []
                name, data = b.download("saveAsm")
                self.assertEqual(name, "text.asm")
                self.assertEqual(data, cli(args, text.encode())[1])

    def test_copy_puts_the_output_and_the_asm_lines_on_the_clipboard(self):
        b = self.browser
        b.paste("Привет\nМир")
        b.press()
        b.element("copyOutput").click()
        b.wait(lambda: "буфере" in b.messages(), "the copy")
        read = "navigator.clipboard.readText().then(arguments[0], () => arguments[0](null))"
        self.assertEqual(b.driver.execute_async_script(read), "priwet\r\nmir\r\n")
        b.element("copyAsm").click()
        b.wait(lambda: "ассемблера" in b.messages(), "the copy")
        self.assertEqual(b.driver.execute_async_script(read).encode("cp1251"),
                         cli(["--format", "asm"], "Привет\nМир".encode())[1])

    def test_a_text_too_long_for_its_area_is_kept_whole(self):
        """A paste over a mebibyte (Ctrl+V, with CR LF lines) shows its beginning in the area, read-only; the
        button, the copy and the files take the whole text, as sumpleks-cli does; the whole is put in the area on
        asking, a paste replaces it, and «Очистить» lets it go."""
        b = self.browser
        text = russian_prose((1 << 20) + 5000)
        b.driver.execute_async_script("navigator.clipboard.writeText(arguments[0]).then(arguments[1])",
                                      text.replace("\n", "\r\n"))
        b.element("Memo1").send_keys(Keys.CONTROL, "v")
        b.wait(lambda: b.js("return document.getElementById('Memo1').readOnly"), "the paste")
        shown = b.js("return document.getElementById('Memo1').value")
        self.assertTrue(text.startswith(shown) and shown.endswith("\n") and len(shown) <= 64 << 10, len(shown))
        self.assertEqual(b.element("heldText").text,
                         "Здесь показано начало текста: весь он — 1,1 млн знаков, для поля это слишком долго. "
                         "Перекодируется, копируется и сохраняется в файлы весь текст; вставка (Ctrl+V) заменяет его.")
        self.assertEqual(b.element("stale").is_displayed(), True)
        b.press()
        self.assertEqual(b.output(), cli([], text.encode())[1].decode().replace("\n", "\r\n"))
        self.assertLess(len(b.js("return document.getElementById('Memo2').value")), 64 << 10)
        self.assertEqual(b.element("outHeld").text, "Здесь показано начало: весь текст для машины — 1,1 млн знаков; "
                                                    "«Копировать текст» берёт весь.")
        self.assertEqual(b.download("saveBin")[1], cli(["--format", "bin"], text.encode())[1])
        b.element("showAll").click()
        b.wait(lambda: not b.js("return document.getElementById('Memo1').readOnly"), "the whole text in the area")
        self.assertEqual(b.js("return document.getElementById('Memo1').value"), text)
        self.assertFalse(b.element("held").is_displayed())
        # A paste into a text kept whole replaces it; cleared, the area takes any text again.
        b.element("Memo1").send_keys(Keys.CONTROL, "v")
        b.wait(lambda: b.js("return document.getElementById('Memo1').readOnly"), "the paste")
        b.driver.execute_async_script("navigator.clipboard.writeText('Эхо').then(arguments[0])")
        b.element("Memo1").send_keys(Keys.CONTROL, "v")
        b.wait(lambda: not b.js("return document.getElementById('Memo1').readOnly"), "the short paste")
        self.assertEqual(b.js("return document.getElementById('Memo1').value"), "Эхо")
        self.assertEqual(b.output(), "|ho\r\n")
        b.js("const m = document.getElementById('Memo1'); m.value = ''; m.dispatchEvent(new InputEvent('input'))")
        b.driver.execute_async_script("navigator.clipboard.writeText(arguments[0]).then(arguments[1])", text)
        b.element("Memo1").send_keys(Keys.CONTROL, "v")
        b.wait(lambda: b.js("return document.getElementById('Memo1').readOnly"), "the paste")
        b.element("forget").click()
        self.assertEqual(b.js("const m = document.getElementById('Memo1'); return [m.readOnly, m.value]"), [False, ""])
        self.assertFalse(b.element("held").is_displayed())
        # A file as long, dropped: said first, then read, kept whole and recoded, said again.
        b.js("const m = document.getElementById('messages'); window.said = [];"
             "new MutationObserver(() => said.push(m.textContent)).observe(m, {childList: true, characterData: true})")
        self.drop("long.txt", text.encode("cp1251"), on="Memo1")
        b.wait(lambda: b.js("return document.getElementById('Memo1').readOnly"), "the file")
        self.assertEqual(b.output(), cli([], text.encode())[1].decode().replace("\n", "\r\n"))
        said = b.js("return said")
        self.assertEqual(said[:2], ["Открываю файл «long.txt»: 1,1 млн байт…", "Перекодирую текст: 1,1 млн знаков…"])
        self.assertTrue(said[-1].startswith("long.txt: открыт как Windows-1251"), said)

    def drop(self, name, data, on="drop"):
        """A file dropped on the source box (or another element), as a file manager drops it."""
        self.browser.js("const t = new DataTransfer();"
                        "t.items.add(new File([Uint8Array.from(atob(arguments[1]), c => c.charCodeAt(0))], arguments[0]));"
                        "const d = document.getElementById(arguments[2]);"
                        "d.dispatchEvent(new DragEvent('dragover', {dataTransfer: t, bubbles: true}));"
                        "d.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));",
                        name, base64.b64encode(data).decode(), on)

    def test_a_source_comes_back_recoded_as_sumpleks_cli_recodes_it(self):
        b = self.browser
        asm = "MSG:\tDB 'Привет, мир!',0Dh,0Ah,0\t; комментарий\n\tCPI 'Я'\n\tDB \"Жук\"\n".encode()
        b.choose("assembler", "pasmo")
        before = set(os.listdir(self.downloads))
        self.drop("hello.asm", asm)
        b.wait(lambda: set(os.listdir(self.downloads)) - before - {n for n in os.listdir(self.downloads)
                                                                       if n.endswith(".crdownload")}, "the source")
        time.sleep(0.2)
        with open(os.path.join(self.downloads, "hello-recoded.asm"), "rb") as f:
            got = f.read()
        os.remove(os.path.join(self.downloads, "hello-recoded.asm"))
        self.assertEqual(got, cli(["--source", "asm", "--asm", "pasmo"], asm)[1])
        # A C source chosen with the file dialog, in Windows-1251.
        c = 'printf("Привет, %s!\\n", name); /* Ж */\nchar c = \'Я\';\n'.encode("cp1251")
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "hello.c")
            with open(path, "wb") as f:
                f.write(c)
            b.choose("encoding", "windows-1251")
            b.js("document.getElementById('sourceFile').hidden = false")
            b.element("sourceFile").send_keys(path)
            b.wait(lambda: os.path.exists(os.path.join(self.downloads, "hello-recoded.c")), "the C source")
            time.sleep(0.2)
            with open(os.path.join(self.downloads, "hello-recoded.c"), "rb") as f:
                self.assertEqual(f.read(), cli(["--source", "c", "--from", "windows-1251"], c)[1])
            os.remove(os.path.join(self.downloads, "hello-recoded.c"))

    def test_each_error_is_shown_on_the_page_in_russian_and_nothing_is_downloaded(self):
        b = self.browser
        # A source error, at its line and column, naming the page's list of assemblers.
        bad = "\tDB 'Привет'\n\tDB 'Мир\\n'\n".encode()
        before = set(os.listdir(self.downloads))
        self.drop("bad.asm", bad)
        b.wait(lambda: b.messages(), "the message")
        self.assertEqual(cli(["--source", "asm"], bad, "bad.asm")[0], 1)
        self.assertRussian(b.messages())
        self.assertTrue(b.messages().startswith("bad.asm, строка 2, символ 5: "), b.messages())
        self.assertIn("(список «Ассемблер»: pasmo, z80asm, gas, sjasmplus, tasm или plain)", b.messages())
        self.assertEqual(b.element("messages").get_attribute("class"), "error")
        time.sleep(0.5)
        self.assertEqual(set(os.listdir(self.downloads)), before)
        # A bad load address, named by its field.
        b.paste("Привет")
        b.element("org").send_keys("xyz")
        self.assertIsNone(b.download("saveTape"))
        self.assertEqual(b.messages(), "поле «Адрес загрузки (hex)»: нужен шестнадцатеричный адрес от 0 до FFFFh, "
                                       "например 3000h или 0x3000, а не «xyz»")
        # A text too long for a tape: the program's and the data tape's.
        b.paste(russian_prose(40000))
        b.press()
        self.assertIsNone(b.download("saveProgram"))
        self.assertRussian(b.messages())
        self.assertIn("программа по адресу 0000h на «Радио-86РК» вмещает не больше", b.messages())
        b.element("org").clear()
        self.assertIsNone(b.download("saveTape"))
        self.assertRussian(b.messages())
        self.assertIn("на «Радио-86РК»; загружать блок можно в 0000h-75FFh", b.messages())
        # An empty text on a tape: the checkbox that would give it its byte.
        b.paste("")
        self.assertIsNone(b.download("saveTape"))
        self.assertEqual(b.messages(), "текст пуст, а в блоке на ленте должен быть хотя бы один байт: добавьте 00h "
                                       "(флажок «байт 00h в конце»)")
        # A character the machine shows otherwise: a warning at its line and column.
        b.paste("Цена: 5$")
        b.press()
        self.assertEqual(b.messages(), "строка 1, символ 8: '$' (U+0024) машина покажет как '¤'")
        self.assertEqual(b.element("messages").get_attribute("class"), "warning")
        # A note about the file made: a block loaded onto the screen's memory is made, and said so.
        b.paste("Привет")
        b.element("org").send_keys("77C2h")
        self.assertIsNotNone(b.download("saveTape"))
        self.assertRussian(b.messages())
        self.assertIn("накрывает память экрана", b.messages())
        self.assertEqual(b.element("messages").get_attribute("class"), "done")
        b.element("org").clear()
        # Text files opened: in the encoding their bytes tell, said in Russian; or in the one chosen
        # beside the button, which reads the same file again; a byte-order mark wins, and UTF-8 is
        # never read as an 8-bit encoding.
        with tempfile.TemporaryDirectory() as work:
            b.js("document.getElementById('textFile').hidden = false")
            cases = [("cp1251.txt", "Привет, мир!\n".encode("cp1251"), "", "priwet, mir!\r\n",
                      "cp1251.txt: открыт как Windows-1251: это не UTF-8, а его текст похож на Windows-1251"),
                     ("utf8.txt", "Привет, мир!\n".encode(), "", "priwet, mir!\r\n",
                      "utf8.txt: открыт как UTF-8: весь файл — правильный UTF-8"),
                     ("utf16.txt", "Привет, мир!\n".encode("utf-16-le"), "", "priwet, mir!\r\n",
                      "utf16.txt: открыт как UTF-16LE: его байты — UTF-16 без метки порядка байтов"),
                     ("bom.txt", "\ufeffЭхо\n".encode("utf-16-be"), "utf-8", "|ho\r\n",
                      "bom.txt: открыт как UTF-16BE, как говорит его метка порядка байтов"),
                     ("utf8.txt", "Привет, мир!\n".encode(), "windows-1251", "priwet, mir!\r\n",
                      "utf8.txt: открыт как UTF-8, а не Windows-1251, как выбрано: весь файл — правильный UTF-8, "
                      "и в Windows-1251 его буквы превратились бы в мусор")]
            for name, data, chosen, output, said in cases:
                with self.subTest(file=name, chosen=chosen):
                    b.choose("openEncoding", chosen)
                    path = os.path.join(work, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    b.js("document.getElementById('Memo1').value = ''")
                    b.element("textFile").send_keys(path)
                    b.wait(lambda: b.messages() == said, "the message: " + said)
                    self.assertEqual(b.output(), output)
            # Another encoding chosen reads the file opened last again.
            b.choose("openEncoding", "")
            b.element("textFile").send_keys(os.path.join(work, "cp1251.txt"))
            b.wait(lambda: b.output() == "priwet, mir!\r\n", "the file read")
            b.choose("openEncoding", "koi8-r")
            b.wait(lambda: b.messages() == "cp1251.txt: открыт как KOI8-R, как выбрано", "the file read again")
            self.assertNotEqual(b.output(), "priwet, mir!\r\n")
            # A file dropped on the left area is opened the same way.
            b.choose("openEncoding", "")
            words = "Ёлку в лесу нарядили, зелёную и пушистую, под ней подарки лежат.\n"
            self.drop("dropped.txt", words.encode("cp866"), "Memo1")
            expected = cli([], words.encode())[1].decode().replace("\n", "\r\n")
            b.wait(lambda: b.output() == expected, "the dropped file opened")
            self.assertTrue(b.messages().startswith("dropped.txt: открыт как CP866"), b.messages())

    def assertRussian(self, text):
        """A message in Russian: Cyrillic words, and none of the command line's English or its flags."""
        self.assertRegex(text, "[а-яё]{3}", text)
        self.assertNotRegex(text, r"\b(the|is|not|and|with|has|error|warning|note)\b|--[a-z]", text)

    def test_typographic_characters_are_replaced_unless_unchecked(self):
        b = self.browser
        self.assertTrue(b.element("plainPunctuation").is_selected())
        b.paste("«Ёлку» — №5…")
        self.assertEqual(b.output(), '"elku" - N5...\r\n')
        self.assertEqual(b.messages(), "5 типографских знаков записаны ближайшими знаками машины")
        b.element("plainPunctuation").click()
        self.assertEqual(b.output(), "«elku» — №5…\r\n")
        self.assertTrue(b.messages().startswith("строка 1, символ 1: у '«' (U+00AB) нет 7-битного кода на машине"),
                        b.messages())
        self.assertEqual(b.element("messages").get_attribute("class"), "warning")

    def test_it_remembers_the_text_and_choices_until_cleared(self):
        b = self.browser
        b.paste("Привет")
        b.choose("machine", "mikrosha")
        b.element("org").send_keys("3000")
        b.js("document.getElementById('tapeZero').checked = true;"
             "document.getElementById('tapeZero').dispatchEvent(new Event('change'))")
        b.choose("directive", "defm")
        time.sleep(0.6)  # (kept a moment after the last change)
        b.reload()
        self.assertEqual(b.element("Memo1").get_attribute("value"), "Привет")
        self.assertEqual(b.element("machine").get_attribute("value"), "mikrosha")
        self.assertEqual(b.element("org").get_attribute("value"), "3000")
        self.assertTrue(b.element("tapeZero").is_selected())
        self.assertEqual(b.element("directive").get_attribute("value"), "defm")
        self.assertEqual(b.output(), "priwet\r\n")  # (recoded as it came back)
        b.element("forget").click()
        # (Its notice stays: no recoding after the next frame clears it.)
        self.assertEqual(b.messages(), "Текст и настройки очищены: страница их больше не помнит.")
        self.assertEqual(b.element("Memo1").get_attribute("value"), "")
        self.assertEqual(b.element("machine").get_attribute("value"), "rk86")
        b.reload()
        self.assertEqual(b.element("Memo1").get_attribute("value"), "")
        self.assertEqual(b.element("org").get_attribute("value"), "")
        self.assertFalse(b.element("tapeZero").is_selected())
        self.assertEqual(b.element("directive").get_attribute("value"), "DB")

    def test_a_dark_desktop_gets_a_dark_page_and_no_script_is_explained(self):
        b = self.browser
        luminance = ("const c = getComputedStyle(document.documentElement).backgroundColor.match(/\\d+/g).map(Number);"
                     "return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255;")
        self.assertGreater(b.js(luminance), 0.8)
        b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                 {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.assertLess(b.js(luminance), 0.2)
            text = b.js("const c = getComputedStyle(document.documentElement).color.match(/\\d+/g).map(Number);"
                        "return (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255;")
            self.assertGreater(text, 0.8)
        finally:
            b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        # Without scripts the page says why it does nothing.
        b.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            b.driver.get("file://" + PAGE)
            self.assertIn("Странице нужен JavaScript", b.driver.find_element(By.TAG_NAME, "main").text)
        finally:
            b.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_keyboard_labels_and_a_phones_width(self):
        b = self.browser
        b.element("Memo1").click()
        b.element("Memo1").send_keys("Мир")
        focused = []
        for _ in range(3):
            b.driver.switch_to.active_element.send_keys(Keys.TAB)
            focused.append(b.js("return document.activeElement.id"))
        self.assertEqual(focused, ["Memo2", "Button1", "copyOutput"])
        b.paste("Ёж")
        b.js("document.getElementById('Memo2').value = ''")
        b.element("Button1").send_keys(Keys.ENTER)
        self.assertEqual(b.output(), "ev\r\n")
        for area, label in [("Memo1", "Обычный текст"), ("Memo2", "Текст на .РК")]:
            self.assertEqual(b.js("return document.getElementById(arguments[0]).labels[0].textContent", area), label)
        # The tab says the program's name, the first line what it does, and the page's own labels name the machine.
        self.assertEqual(b.driver.title, "Сумплекс")
        self.assertTrue(b.driver.find_element(By.CSS_SELECTOR, "p.lead").text.startswith("Перекодирует русский текст"))
        b.choose("machine", "mikrosha")
        self.assertEqual([b.element(i).text for i in ("screenTitle", "copyOutput", "saveProgram", "saveTape", "Label2")],
                         ["Экран: Микроша", "Копировать текст (Микроша)", "Скачать программу (.rkm)",
                          "Скачать ленту (.rkm)", "Текст на .РК"])
        unnamed = b.js("return [...document.querySelectorAll('button, select, input:not([hidden]), textarea')]"
                       ".filter(e => !(e.labels && e.labels.length) && !e.textContent.trim()).map(e => e.id)")
        self.assertEqual(unnamed, [])
        # A phone's 360 pixels, emulated (headless Chromium makes no window narrower than 500): nothing
        # wider than the screen, the machine's screen scaled to fit, and full size (scrolling sideways) a tap away.
        b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                 {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
        try:
            b.paste(TEXTS["long lines"])
            self.assertEqual(b.js("return window.innerWidth"), 360)
            self.assertLessEqual(b.js("return document.documentElement.scrollWidth"), 360)
            self.assertEqual(b.element("screenBox").get_attribute("class"), "fit")
            self.assertLessEqual(b.element("screen").rect["width"], 340)
            self.assertEqual(b.element("screenSize").text, "Экран в полную величину")
            b.element("screenSize").click()
            self.assertEqual(b.element("screenBox").get_attribute("class"), "")
            self.assertGreater(b.js("const x = document.getElementById('screenBox'); return x.scrollWidth - x.clientWidth"), 300)
            self.assertLessEqual(b.js("return document.documentElement.scrollWidth"), 360)
            b.element("screenBox").click()  # (full size: a tap does not shrink it; the button does)
            b.element("screenSize").click()
            self.assertEqual(b.element("screenBox").get_attribute("class"), "fit")
            # Hidden rows stay hidden at any width.
            self.assertFalse(b.element("player").is_displayed())
            self.assertFalse(b.element("listening").is_displayed())
        finally:
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_nothing_moves_while_the_page_loads(self):
        """The cumulative layout shift of loading the page, at a desktop's width and a phone's, with a text
        remembered: at most 0.05."""
        b = self.browser
        b.paste("Привет, мир!\n" * 10)
        time.sleep(0.5)
        shift = ("return new Promise(done => { setTimeout(() => done(0), 1000);"
                 "  new PerformanceObserver(l => done(l.getEntries().filter(e => !e.hadRecentInput)"
                 "    .reduce((sum, e) => sum + e.value, 0))).observe({type: 'layout-shift', buffered: true}); })")
        for width, emulated in [(1100, None), (360, {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})]:
            if emulated:
                b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", emulated)
            try:
                b.reload()
                cls = b.js(shift)
                print("\nlayout shift while loading at %d px: %.3f" % (width, cls), file=sys.stderr)
                self.assertLessEqual(cls, 0.05, width)
            finally:
                b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_a_tape_plays_as_sumpleks_clis_recording_with_the_machines_steps(self):
        b = self.browser
        b.paste("Привет, мир!")
        # The samples the page hands to the audio graph, as 8-bit bytes again.
        b.js("window.played = [];"
             "const copy = AudioBuffer.prototype.copyToChannel;"
             "AudioBuffer.prototype.copyToChannel = function (x, channel) {"
             "  let s = ''; for (const v of x) s += String.fromCharCode(Math.round(v * 128 + 128));"
             "  window.played.push({rate: this.sampleRate, channels: this.numberOfChannels, bytes: btoa(s)});"
             "  return copy.apply(this, arguments); };")
        for machine, button, args in [("mikrosha", "playProgram", ["--format", "program"]),
                                      ("specialist", "playTape", ["--format", "tape", "--org", "3000h"])]:
            b.choose("machine", machine)
            if button == "playTape":
                b.element("org").send_keys("3000")
            b.element(button).click()
            b.wait(lambda: b.js("return window.played.length > 0"), "the samples")
            played = b.js("return window.played.pop()")
            wav = cli(["--machine", machine, "--wav"] + args, "Привет, мир!".encode())[1]
            self.assertEqual(played["rate"], int.from_bytes(wav[24:28], "little"))
            self.assertEqual(played["channels"], 1)
            samples = wav[44:44 + int.from_bytes(wav[40:44], "little")]  # (an odd size is padded)
            self.assertEqual(base64.b64decode(played["bytes"]), samples, machine)
            self.assertFalse(b.element("player").get_attribute("hidden"))
            b.wait(lambda: float(b.element("playProgress").get_attribute("value")) > 0, "the progress")
            self.assertRegex(b.element("playLeft").text, r"^осталось \d:\d\d из \d:\d\d$")
            b.element("playStop").click()
            self.assertEqual(b.element("player").get_attribute("hidden"), "true")
            self.assertEqual(b.messages(), "Воспроизведение остановлено.")
        # The load steps, one a line, for each machine's monitor.
        steps = {}
        for machine in ["rk86", "partner", "specialist"]:
            b.choose("machine", machine)
            steps[machine] = b.element("loadSteps").text.split("\n")
        self.assertEqual(steps["rk86"], ["I и ВК на машине, затем «Воспроизвести» здесь.",
                                         "Когда блок прочитан, монитор снова ждёт команду: G0 и ВК — программа выводит текст."])
        self.assertTrue(steps["partner"][1].startswith("Когда блок прочитан, монитор снова ждёт команду: G100 и ВК"))
        self.assertTrue(steps["specialist"][0].startswith("R и ВК"))

    def test_a_recording_file_is_read_back_block_by_block(self):
        b = self.browser
        with tempfile.TemporaryDirectory() as work:
            made, tape, decoded = recordings(work)
            with open(tape, "rb") as f:
                expected = f.read()
            for what, path in made.items():
                b.open()
                b.element("wavFile").send_keys(path)
                b.wait(lambda: "блоков найдено" in b.element("tapeMessages").text, what)
                self.assertEqual(b.element("tapeMessages").text, os.path.basename(path) + ": блоков найдено: 1.", what)
                block = b.driver.find_element(By.CSS_SELECTOR, "#blocks li")
                self.assertRegex(block.text, r"^на \d+,\d с, 0000h-[0-9A-F]{4}h, скорость \d+ бит/с \(у машины 1116\): "
                                             r"контрольная сумма верна\.", what)
                self.assertEqual(block.find_element(By.TAG_NAME, "pre").get_attribute("textContent"), decoded, what)
                before = set(os.listdir(self.downloads))
                block.find_element(By.XPATH, ".//button[text()='Скачать ленту']").click()
                b.wait(lambda: [n for n in set(os.listdir(self.downloads)) - before if not n.endswith(".crdownload")],
                       "the tape file")
                time.sleep(0.2)
                with open(os.path.join(self.downloads, "block1.rk"), "rb") as f:
                    self.assertEqual(f.read(), expected, what)
                os.remove(os.path.join(self.downloads, "block1.rk"))
            # Its text into the left area, recoded again.
            block.find_element(By.XPATH, ".//button[text()='Текст в левое поле']").click()
            self.assertEqual(b.element("Memo1").get_attribute("value"), decoded)
            # What is not a recording is said so.
            not_wav = os.path.join(work, "bad.wav")
            with open(not_wav, "wb") as f:
                f.write(b"hello, this is text")
            b.element("wavFile").send_keys(not_wav)
            b.wait(lambda: b.element("tapeMessages").get_attribute("class") == "error", "the error")
            self.assertTrue(b.element("tapeMessages").text.startswith("bad.wav: "))
            self.assertRussian(b.element("tapeMessages").text)

    def test_characters_the_machine_cannot_show_are_marked_in_the_right_area(self):
        b = self.browser
        b.paste("Цена 5 € за штуку\nü и ✓ и {скобки}\n" + "строка\n" * 40 + "ещё €")
        marks = b.js("return Array.from(document.querySelectorAll('#marks mark'), m => m.textContent)")
        self.assertEqual(marks, ["€", "ü", "✓", "€"])  # ({ and } show, as Ш and Щ: listed, not marked)
        self.assertEqual(b.element("unshown").text, "Машина не покажет знаков: 4 (€ ü ✓): они отмечены в поле.")
        # Each mark lies under its character: the area's text is drawn over the mark's colour.
        b.js("document.getElementById('Memo2').scrollTop = 0")
        shot, _ = rgba_of_png(b.element("Memo2").screenshot_as_png)
        area = b.element("Memo2").rect
        for index in (0, 1):
            r = b.js("return arguments[0].getBoundingClientRect().toJSON()",
                     b.driver.find_elements(By.CSS_SELECTOR, "#marks mark")[index])
            x, y = int(r["left"] - area["x"] + 1), int(r["top"] - area["y"] + 2)
            pixel = shot[(y * int(area["width"]) + x) * 4:(y * int(area["width"]) + x) * 4 + 3]
            self.assertGreater(pixel[0] - pixel[2], 40, "mark %d is not seen (%r)" % (index, pixel))
        # It follows the area's scrolling, and a text the machine shows whole has none.
        b.js("document.getElementById('Memo2').scrollTop = 300")
        self.assertEqual(b.js("return document.getElementById('marks').scrollTop"),
                         b.js("return document.getElementById('Memo2').scrollTop"))
        b.paste("Привет, мир!")
        self.assertEqual(b.js("return document.querySelectorAll('#marks mark').length"), 0)
        self.assertFalse(b.element("unshown").is_displayed())

    def test_the_page_loads_nothing_from_outside(self):
        self.assertEqual(self.browser.js("return performance.getEntriesByType('resource').map(e => e.name)"), [])
        # Nothing refused by its own security policy, and no script error.
        self.assertEqual([e["message"] for e in self.browser.driver.get_log("browser") if e["level"] == "SEVERE"], [])
        size = os.path.getsize(PAGE)
        print("\npage: %d bytes (%.0f KB)" % (size, size / 1000), file=sys.stderr)
        self.assertLessEqual(size, 450_000)

    # Times to the next painted frame: the action, then a frame, then a task
    # (which runs once that frame is painted). With "settled", until the page's
    # own work after the frame is done too and painted. (The action gets the
    # script's third argument as "argument".)
    PAINT = ("const action = arguments[0], settled = arguments[1], done = arguments[arguments.length - 1];"
             "const t = performance.now(); (new Function('argument', action))(arguments[2]);"
             "const painted = () => requestAnimationFrame(() => setTimeout(() => {"
             "  if (settled && window.sumpleksPage && sumpleksPage.pending()) painted();"
             "  else done(performance.now() - t); }, 0));"
             "painted();")
    KEY = ("const m = document.getElementById('Memo1'); m.setRangeText('ж', m.value.length, m.value.length, 'end');"
           "m.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: 'ж'}));")
    # (a paste event as the browser fires it for Ctrl+V, with the text on its clipboard)
    PASTE = ("const m = document.getElementById('Memo1'), d = new DataTransfer(); m.focus(); m.select();"
             "d.setData('text/plain', window.pasted);"
             "m.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d, bubbles: true, cancelable: true}));")
    EDIT = "const m = document.getElementById('Memo1'); m.value = window.edited[argument];"

    def typing(self, text):
        """64 KiB of text in the input area, recoded."""
        self.browser.js("document.getElementById('Memo1').value = arguments[0]", text[:64 << 10])
        self.browser.driver.execute_async_script(self.PAINT, "document.getElementById('Button1').click()", True)

    def keystroke(self, page, text):
        """On a page: a keystroke in 64 KiB, to its own paint; the median of 20, in ms."""
        b = self.browser
        b.driver.get("file://" + page)
        b.wait(lambda: b.js("return document.body.dataset.ready === 'yes'"), "the page to start")
        self.typing(text)
        return statistics.median([b.driver.execute_async_script(self.PAINT, self.KEY, False) for _ in range(20)])

    def timings(self, page, text, paste=True):
        """On a page: 1 MiB's press to its painted output (as it is, and just edited), a keystroke in 64 KiB to
        the output's paint, and (paste) a 10 MiB paste and its press; the medians, in ms."""
        b = self.browser
        b.driver.get("file://" + page)
        b.wait(lambda: b.js("return document.body.dataset.ready === 'yes'"), "the page to start")
        b.js("document.getElementById('Memo1').value = arguments[0]", text)
        press = "document.getElementById('Button1').click()"
        t = {"press": statistics.median([b.driver.execute_async_script(self.PAINT, press, True) for _ in range(5)])}
        # A press on a text just changed, as a person presses: the edit painted first, then the press timed.
        # (On a text as it was, the bare page's press is Chromium's: an area set to the text it has is left.)
        b.js("window.edited = ['ж', 'ш', 'щ'].map(c => arguments[0].slice(0, -1) + c)", text)
        edits = []
        for i in range(6):
            b.driver.execute_async_script(self.PAINT, self.EDIT, False, i % 3)
            edits.append(b.driver.execute_async_script(self.PAINT, press, True))
        t["press, edited"] = statistics.median(edits)
        self.typing(text)
        t["key to output"] = statistics.median(
            [b.driver.execute_async_script(self.PAINT, self.KEY, True) for _ in range(10)])
        if paste:
            b.js("window.pasted = arguments[0].repeat(10)", text)
            t["paste 10 MiB"] = b.driver.execute_async_script(self.PAINT, self.PASTE, True)
            t["press 10 MiB"] = b.driver.execute_async_script(self.PAINT, press, True)
            # (The area shows the text's beginning: the page keeps the whole, and recodes it.)
            self.assertGreater(b.js("return sumpleksPage.output().length"), 10_000_000)
        b.js("localStorage.clear()")
        return t

    def test_speed(self):
        """As a person feels it, side by side with a bare page (two text areas and a button that copies the
        first into the second), in one run: printed, the keystroke's ratio held to 1.3 and an edited text's press
        to 3."""
        b = self.browser
        text = russian_prose(1 << 20)
        b.paste(text[:1000])
        b.js("document.getElementById('Memo1').value = arguments[0]", text)
        # A long text says so before the tab is busy with it.
        self.assertEqual(b.js("document.getElementById('Button1').click();"
                              "return document.getElementById('messages').textContent"),
                         "Перекодирую текст: 1,0 млн знаков…")
        # (The check on the output: a mebibyte comes out as sumpleks-cli makes it.)
        self.assertEqual(b.output(), cli([], text.encode())[1].decode().replace("\n", "\r\n"))
        with tempfile.TemporaryDirectory() as work:
            bare = os.path.join(work, "bare.html")
            with open(bare, "w") as f:
                f.write('<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>bare</title></head><body>'
                        '<textarea id="Memo1"></textarea><textarea id="Memo2" readonly></textarea>'
                        '<button id="Button1" onclick="Memo2.value = Memo1.value">go</button>'
                        '<script>document.body.dataset.ready = "yes"</script></body></html>')
            # (The bare page's 10 MiB paste, Chromium laying out the whole text in its area, took 6-15 s: not timed.)
            page, base = self.timings(PAGE, text), self.timings(bare, text, paste=False)
            # The keystroke, the ratio held: the two pages in turn, three times, against the machine's drift.
            keys = [(self.keystroke(PAGE, text), self.keystroke(bare, text)) for _ in range(3)]
            page["key"], base["key"] = (statistics.median(k) for k in zip(*keys))
        b.open()
        print("\nto the painted frame, the page against a bare page (medians; the paste once):", file=sys.stderr)
        for k in page:
            if k in base:
                print("  %-15s %7.1f ms  bare %6.1f ms  %5.2fx" % (k, page[k], base[k], page[k] / base[k]),
                      file=sys.stderr)
            else:
                print("  %-15s %7.1f ms  (target 3 s)" % (k, page[k]), file=sys.stderr)
        self.assertLessEqual(page["key"] / base["key"], 1.3)
        self.assertLessEqual(page["press, edited"] / base["press, edited"], 3)

    def test_readme_screenshot_is_current(self):
        b = self.browser
        b.paste("Привет\nМир")
        b.press()
        shot = b.driver.get_screenshot_as_png()
        if "--screenshot" in sys.argv:
            with open(SCREENSHOT, "wb") as f:
                f.write(shot)
            return
        self.assertTrue(os.path.exists(SCREENSHOT), "web/page.png is missing: tests/web/page_test.py --screenshot")
        with tempfile.TemporaryDirectory() as work:
            now = os.path.join(work, "now.png")
            with open(now, "wb") as f:
                f.write(shot)
            r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "20%", SCREENSHOT, now, "null:"],
                               capture_output=True, text=True)
            differing = float(r.stderr.split()[0]) if r.stderr.split() else float("inf")
            # A changed page differs in thousands of pixels; a few (under 0.2 %) may differ in how a font is smoothed.
            self.assertLess(differing, 1600,
                            "web/page.png is out of date (%s pixels differ): run tests/web/page_test.py --screenshot"
                            % differing)


class LiveCaptureTest(unittest.TestCase):
    """The line input, as Chromium's fake capture device plays a recording into
    it: each block is listed as it ends, its tape file as sumpleks-cli's."""

    def test_blocks_are_read_live_from_the_line_input(self):
        with tempfile.TemporaryDirectory() as work:
            made, tape, decoded = recordings(work)
            with open(tape, "rb") as f:
                expected = f.read()
            for what, path in made.items():
                browser = Browser(work, ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                                         "--use-file-for-fake-audio-capture=" + path])
                try:
                    browser.open()
                    browser.element("listen").click()
                    # A block that a gap in the fake device's delivery spoiled (a CI run once lost 2 s of
                    # it) should come round again: Chromium is said to loop the file unless its path ends
                    # in %noloop (not watched here), so the first sound block is the one checked.
                    sound = ("return [...document.querySelectorAll('#blocks li')]"
                             ".findIndex(li => li.textContent.includes('контрольная сумма верна'))")
                    browser.wait(lambda: browser.js(sound) >= 0, "a sound block from the line input (%s)" % what, 60)
                    self.assertFalse(browser.element("listening").get_attribute("hidden"))
                    self.assertGreater(float(browser.element("level").get_attribute("value")), 0.05, what)
                    self.assertIn(browser.element("levelSaid").text, ["уровень хороший", "перегрузка: убавьте громкость"])
                    index = browser.js(sound)
                    block = browser.driver.find_elements(By.CSS_SELECTOR, "#blocks li")[index]
                    self.assertEqual(block.find_element(By.TAG_NAME, "pre").get_attribute("textContent"), decoded, what)
                    saved = os.path.join(work, "block%d.rk" % (index + 1))
                    block.find_element(By.XPATH, ".//button[text()='Скачать ленту']").click()
                    browser.wait(lambda: os.path.exists(saved), "the tape file")
                    time.sleep(0.2)
                    with open(saved, "rb") as f:
                        self.assertEqual(f.read(), expected, what)
                    os.remove(saved)
                    browser.element("listen").click()
                    self.assertEqual(browser.element("listening").get_attribute("hidden"), "true")
                    self.assertTrue(browser.element("tapeMessages").text.startswith("Запись остановлена; блоков найдено: "))
                finally:
                    browser.close()


if __name__ == "__main__":
    argv = [a for a in sys.argv if a != "--screenshot"]
    if "--screenshot" in sys.argv:
        argv += ["PageTest.test_readme_screenshot_is_current"]
    unittest.main(argv=argv)
