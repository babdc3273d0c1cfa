#!/usr/bin/env bash
# Writes a small web bundle tree whose page reports through the log command: the OTA status,
# whether its listed inline script ran, and (unless told to stay silent) its readiness.
# Usage: make_bundle.sh DIR VERSION CREATED_AT REPORTS(yes|no) CHECKS(yes|no)
set -euo pipefail
dir=$1 version=$2 created=$3 reports=$4 checks=$5
mkdir -p "$dir/assets"
cat >"$dir/quorvel-bundle.json" <<JSON
{ "bundleVersion": "$version", "createdAt": "$created" }
JSON
cat >"$dir/index.html" <<HTML
<!doctype html>
<html><head><meta charset="utf-8"><title>Quorvel $version</title>
<script>window.__inlineVersion = "$version";</script>
<script type="module" src="/assets/page.js"></script>
</head><body><p>bundle $version</p></body></html>
HTML
cat >"$dir/assets/page.js" <<JS
const shell = window.__QUORVEL_SHELL__;
const report = (message) => shell.invoke("plugin:log|log", { level: 3, message: "e2e page $version " + message, location: "webview" });
(async () => {
  await report("inline " + (window.__inlineVersion === "$version" ? "ran" : "blocked"));
  await report("status " + JSON.stringify(await shell.invoke("plugin:quorvel|ota_status")));
  if ("$reports" === "yes") {
    await shell.invoke("plugin:quorvel|bundle_ready");
    await report("ready");
  }
  if ("$checks" === "yes") {
    const answer = await shell.invoke("plugin:quorvel|ota_check").then((v) => "answered " + v, (e) => "refused " + e);
    await report("check " + answer);
  }
})().catch((error) => report("error " + error));
JS
