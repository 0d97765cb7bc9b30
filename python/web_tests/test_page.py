"""The page in a real browser (headless Chromium through chromedriver): a
query, its hits and lines, paging, sorting, the frequency table and a syntax
error, with a screenshot of each step."""

import os
import shutil
import tempfile

import pytest

webdriver = pytest.importorskip("selenium.webdriver")
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

SHOTS = os.environ.get("ZEL_WEB_SCREENSHOTS") or tempfile.mkdtemp(prefix="zel-web-shots-")


@pytest.fixture(scope="module")
def browser():
    if not (shutil.which("chromium") and shutil.which("chromedriver")):
        pytest.skip("chromium and chromium-driver are not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", "--window-size=1366,900"):
        options.add_argument(argument)
    # The browser is not instrumented: the sanitizer build's preloaded
    # runtimes stay with the engine's processes.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver"), env=env),
                              options=options)
    yield driver
    driver.quit()


def shot(browser, name):
    os.makedirs(SHOTS, exist_ok=True)
    browser.save_screenshot(os.path.join(SHOTS, f"{name}.png"))


def wait(browser, condition):
    return WebDriverWait(browser, 15).until(lambda b: condition(b) or None)


def rows(browser):
    return browser.find_elements(By.CSS_SELECTOR, "#lines tbody tr:not(.aligned)")


def match_words(browser):
    return [r.find_element(By.CSS_SELECTOR, "td.match").text for r in rows(browser)]


def test_query_page_sort_freq_and_error(server, browser):
    api = server.client
    browser.get(server.url + "/")
    wait(browser, lambda b: b.find_elements(By.CSS_SELECTOR, "#corpus option"))
    Select(browser.find_element(By.ID, "corpus")).select_by_value("SAMPLE_EN")
    box = browser.find_element(By.ID, "query")
    box.send_keys('[pos="NOUN"]', Keys.ENTER)
    wait(browser, lambda b: "97 hits" in b.find_element(By.ID, "status").text)
    wait(browser, lambda b: len(rows(b)) == 50)
    shot(browser, "1-query")
    result = server.query("SAMPLE_EN", '[pos="NOUN"]')
    page = api.get(f"/api/results/{result['id']}/lines", params={"count": 50}).json()
    assert match_words(browser) == [" ".join(t["values"][0] for t in l["match"])
                                    for l in page["lines"]]
    first = rows(browser)[0]
    assert first.find_element(By.CSS_SELECTOR, "td.num").text == "1"

    browser.find_element(By.ID, "next").click()
    wait(browser, lambda b: b.find_element(By.ID, "range").text.startswith("51"))
    assert len(rows(browser)) == 47
    shot(browser, "2-next-page")

    Select(browser.find_element(By.ID, "sort-side")).select_by_value("right")
    wait(browser, lambda b: "sorted by right context" in b.find_element(By.ID, "status").text)
    wait(browser, lambda b: b.find_element(By.ID, "range").text.startswith("1"))
    sorted_id = api.post(f"/api/results/{result['id']}/sort", json={"side": "right"}).json()["id"]
    expected = api.get(f"/api/results/{sorted_id}/lines", params={"count": 50}).json()["lines"]
    right = [r.find_element(By.CSS_SELECTOR, "td.right").text for r in rows(browser)]
    assert right == [" ".join(t["values"][0] for t in l["right"]) for l in expected]
    shot(browser, "3-sorted")

    browser.find_element(By.ID, "tab-freq").click()
    browser.find_element(By.ID, "freq-run").click()
    wait(browser, lambda b: b.find_elements(By.CSS_SELECTOR, "#freq-table tbody .bar"))
    freq = api.get(f"/api/results/{result['id']}/freq", params={"limit": 1}).json()
    top = browser.find_element(By.CSS_SELECTOR, "#freq-table tbody tr td").text
    assert top == freq["rows"][0][0]
    shot(browser, "4-frequencies")

    browser.find_element(By.ID, "tab-kwic").click()
    box.clear()
    box.send_keys('[pos="NOUN"', Keys.ENTER)
    wait(browser, lambda b: "syntax error" in b.find_element(By.ID, "error").text)
    caret = browser.find_element(By.CSS_SELECTOR, "#error .caret").text
    assert caret.endswith("^")
    shot(browser, "5-syntax-error")
