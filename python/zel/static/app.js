// The concordancer page: talks to the JSON API of the same app.
"use strict";

const $ = (id) => document.getElementById(id);
const state = { corpora: {}, result: null, base: null, start: 0, size: 0 };

async function api(path, options) {
  const response = await fetch(path, options);
  let body = null;
  try { body = await response.json(); } catch (e) { body = null; }
  if (!response.ok) {
    const error = new Error(body && body.detail ? (typeof body.detail === "string" ? body.detail : JSON.stringify(body.detail)) : response.statusText);
    error.position = body ? body.position : null;
    throw error;
  }
  return body;
}

function post(path, data) {
  return api(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(data) });
}

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") node.className = v; else node.setAttribute(k, v);
  }
  for (const child of children) node.append(child);
  return node;
}

function showError(message, position) {
  const box = $("error");
  box.textContent = "";
  if (!message) return;
  const query = $("query").value;
  if (position !== null && position !== undefined && position <= query.length) {
    box.append(el("div", {}, query), el("div", { class: "caret" }, " ".repeat(position) + "^"));
    $("query").setSelectionRange(position, position);
  }
  box.append(el("div", {}, message));
}

function status(text) { $("status").textContent = text; }

function currentCorpus() { return state.corpora[$("corpus").value]; }

function fillSelect(select, values, selected) {
  select.textContent = "";
  for (const v of values) {
    const option = el("option", { value: v }, v);
    if (selected && selected.includes(v)) option.selected = true;
    select.append(option);
  }
}

function corpusChanged() {
  const c = currentCorpus();
  if (!c) return;
  fillSelect($("attributes"), c.attributes, ["word"]);
  $("attributes").size = Math.min(c.attributes.length, 3);
  for (const id of ["freq-attribute", "coll-attribute", "keys-attribute"]) fillSelect($(id), c.attributes, ["word"]);
  const alignment = $("alignment");
  alignment.textContent = "";
  alignment.append(el("option", { value: "" }, "none"));
  for (const a of c.alignments) alignment.append(el("option", { value: a }, a));
}

async function loadCorpora() {
  const list = await api("/api/corpora");
  for (const c of list) state.corpora[c.name] = c;
  fillSelect($("corpus"), list.map((c) => c.name));
  for (const option of $("corpus").options) {
    const c = state.corpora[option.value];
    option.textContent = `${c.name} (${c.size.toLocaleString()} tokens)`;
  }
  corpusChanged();
}

function chosenAttributes() {
  const values = Array.from($("attributes").selectedOptions).map((o) => o.value);
  return values.length ? values : ["word"];
}

function pageSize() { return parseInt($("page-size").value, 10); }

async function runQuery(event) {
  if (event) event.preventDefault();
  showError(null);
  const query = $("query").value.trim();
  if (!query) return;
  status("Searching…");
  const started = performance.now();
  try {
    const result = await post("/api/query", { corpus: $("corpus").value, query });
    state.base = result.id;
    state.result = result.id;
    state.size = result.size;
    $("sort-side").value = "";
    status(`${result.size.toLocaleString()} hits (${Math.round(performance.now() - started)} ms)`);
    updateExport();
    await showPage(0);
    refreshOpenTab();
  } catch (error) {
    status("");
    showError(error.message, error.position);
  }
}

function tokenSpan(token, attributes) {
  const span = el("span", { class: "tok" }, token.values[0]);
  if (attributes.length > 1) {
    span.title = attributes.map((a, i) => `${a}: ${token.values[i]}`).join("\n");
  }
  return span;
}

function tokenCell(cls, tokens, attributes) {
  const inner = el("span", {});
  tokens.forEach((t, i) => { if (i) inner.append(" "); inner.append(tokenSpan(t, attributes)); });
  return el("td", { class: cls }, inner);
}

async function showPage(start) {
  if (!state.result) return;
  start = Math.max(0, Math.min(start, Math.max(0, state.size - 1)));
  start -= start % pageSize();
  const attributes = chosenAttributes();
  const context = Math.max(0, Math.min(50, parseInt($("context").value, 10) || 0));
  const params = new URLSearchParams({ start, count: pageSize(), context, attributes: attributes.join(",") });
  try {
    const page = await api(`/api/results/${state.result}/lines?${params}`);
    const alignment = $("alignment").value;
    let aligned = null;
    if (alignment && page.lines.length) {
      const q = new URLSearchParams({ alignment, start, count: pageSize() });
      aligned = await api(`/api/results/${state.result}/aligned?${q}`);
    }
    const body = $("lines").tBodies[0];
    body.textContent = "";
    page.lines.forEach((line, i) => {
      const row = el("tr", { tabindex: "0" },
        el("td", { class: "num" }, String(line.number + 1)),
        tokenCell("left", line.left, attributes),
        tokenCell("match", line.match, attributes),
        tokenCell("right", line.right, attributes));
      body.append(row);
      if (aligned && aligned.lines[i]) {
        const text = aligned.lines[i].text === null ? "(no alignment found)" : aligned.lines[i].text;
        body.append(el("tr", { class: "aligned" }, el("td", {}), el("td", { colspan: "3" }, text)));
      }
    });
    state.start = page.start;
    state.size = page.size;
    const last = Math.min(page.size, page.start + page.lines.length);
    $("range").textContent = page.size ? `${(page.start + 1).toLocaleString()}–${last.toLocaleString()} of ${page.size.toLocaleString()}` : "no hits";
    $("prev").disabled = $("first").disabled = page.start === 0;
    $("next").disabled = $("last").disabled = last >= page.size;
  } catch (error) {
    showError(error.message);
  }
}

async function sortChanged() {
  if (!state.base) return;
  const side = $("sort-side").value;
  if (!side) { state.result = state.base; updateExport(); return showPage(0); }
  status("Sorting…");
  try {
    const attribute = chosenAttributes()[0];
    const sorted = await post(`/api/results/${state.base}/sort`, { attribute, side, descending: $("sort-desc").checked });
    state.result = sorted.id;
    status(`${sorted.size.toLocaleString()} hits, sorted by ${side === "match" ? "match" : side + " context"}`);
    updateExport();
    await showPage(0);
  } catch (error) {
    status("");
    showError(error.message);
  }
}

function updateExport() {
  for (const format of ["tsv", "csv"]) {
    const link = $(`export-${format}`);
    const context = parseInt($("context").value, 10) || 0;
    link.href = state.result ? `/api/results/${state.result}/export?format=${format}&context=${context}&attribute=${chosenAttributes()[0]}` : "#";
  }
}

function fillTable(table, data, barColumn) {
  const head = table.tHead, body = table.tBodies[0];
  head.textContent = ""; body.textContent = "";
  const columns = barColumn ? [...data.columns, ""] : data.columns;
  head.append(el("tr", {}, ...columns.map((c) => el("th", {}, c))));
  const index = data.columns.indexOf(barColumn);
  const max = index >= 0 ? Math.max(1, ...data.rows.map((r) => r[index])) : 1;
  for (const row of data.rows) {
    const cells = row.map((v) => typeof v === "number"
      ? el("td", { class: "n" }, Number.isInteger(v) ? v.toLocaleString() : v.toFixed(3))
      : el("td", {}, v === null ? "" : String(v)));
    if (index >= 0) {
      const bar = el("span", { class: "bar" });
      bar.style.width = `${Math.round(200 * row[index] / max)}px`;
      cells.push(el("td", {}, bar));
    }
    body.append(el("tr", {}, ...cells));
  }
  if (data.total_rows > data.rows.length) {
    body.append(el("tr", {}, el("td", { colspan: String(columns.length) }, `… ${data.total_rows - data.rows.length} more`)));
  }
}

async function runTable(kind) {
  if (!state.result) return;
  let path, bar;
  if (kind === "freq") {
    const q = new URLSearchParams({ attribute: $("freq-attribute").value, field: $("freq-field").value, limit: 200 });
    path = `/api/results/${state.base}/freq?${q}`; bar = "freq";
  } else if (kind === "coll") {
    const q = new URLSearchParams({ attribute: $("coll-attribute").value, window: $("coll-window").value, sort_by: $("coll-measure").value, limit: 100 });
    path = `/api/results/${state.base}/collocations?${q}`; bar = null;
  } else {
    const q = new URLSearchParams({ attribute: $("keys-attribute").value, limit: 100 });
    path = `/api/results/${state.base}/keywords?${q}`; bar = null;
  }
  try {
    fillTable($(`${kind}-table`), await api(path), bar);
  } catch (error) {
    showError(error.message);
  }
}

function selectTab(name) {
  for (const tab of document.querySelectorAll("#tabs button")) {
    const on = tab.dataset.panel === name;
    tab.setAttribute("aria-selected", on ? "true" : "false");
    $(tab.dataset.panel).hidden = !on;
  }
  refreshOpenTab();
}

function refreshOpenTab() {
  const open = document.querySelector("#tabs button[aria-selected=true]").dataset.panel;
  if (open !== "kwic") runTable(open);
}

function keys(event) {
  const inField = ["INPUT", "SELECT", "TEXTAREA"].includes(event.target.tagName);
  if (event.altKey && event.key === "ArrowRight") { event.preventDefault(); showPage(state.start + pageSize()); }
  else if (event.altKey && event.key === "ArrowLeft") { event.preventDefault(); showPage(state.start - pageSize()); }
  else if (event.altKey && /^[1-4]$/.test(event.key)) {
    event.preventDefault();
    selectTab(["kwic", "freq", "coll", "keys"][parseInt(event.key, 10) - 1]);
  } else if (!inField && event.key === "Home") showPage(0);
  else if (!inField && event.key === "End") showPage(state.size - 1);
  else if (!inField && event.key === "/") { event.preventDefault(); $("query").focus(); }
}

window.addEventListener("DOMContentLoaded", async () => {
  $("query-form").addEventListener("submit", runQuery);
  $("corpus").addEventListener("change", corpusChanged);
  $("first").addEventListener("click", () => showPage(0));
  $("prev").addEventListener("click", () => showPage(state.start - pageSize()));
  $("next").addEventListener("click", () => showPage(state.start + pageSize()));
  $("last").addEventListener("click", () => showPage(state.size - 1));
  $("goto").addEventListener("change", () => showPage((parseInt($("goto").value, 10) || 1) - 1));
  for (const id of ["context", "page-size", "attributes", "alignment"]) {
    $(id).addEventListener("change", () => { updateExport(); showPage(state.start); });
  }
  $("sort-side").addEventListener("change", sortChanged);
  $("sort-desc").addEventListener("change", sortChanged);
  $("freq-run").addEventListener("click", () => runTable("freq"));
  $("coll-run").addEventListener("click", () => runTable("coll"));
  $("keys-run").addEventListener("click", () => runTable("keys"));
  for (const tab of document.querySelectorAll("#tabs button")) {
    tab.addEventListener("click", () => selectTab(tab.dataset.panel));
  }
  document.addEventListener("keydown", keys);
  try { await loadCorpora(); } catch (error) { showError(error.message); }
  $("query").focus();
});
