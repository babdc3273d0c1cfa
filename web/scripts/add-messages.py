import json, sys
# Usage: add-messages.py LOCALE < JSON object of new keys; keeps existing keys and order.
locale = sys.argv[1]
import os
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "messages", f"{locale}.json")
try:
    data = json.load(open(path))
except FileNotFoundError:
    data = {}
data.update(json.load(sys.stdin))
json.dump(data, open(path, "w"), ensure_ascii=False, indent=1)
