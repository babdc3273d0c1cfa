# Quorvel: the two everyday commands are `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# The web client's bundle is embedded once it builds; until then a small bundle of ours.
WEB_DIST ?= $(if $(wildcard web/vite.config.ts),$(CURDIR)/web/dist-native,$(CURDIR)/apps/native/fixtures/bundle)
WERROR := $(if $(CI),ON,OFF)

# The origins the program and the web client are built for: production, except that `make run`
# points both at the local reference server and content server that scripts/run.sh starts.
API_ORIGIN ?= https://api.quorvel.app
CONTENT_ORIGIN ?= https://cdn.quorvel.app
run: API_ORIGIN = http://127.0.0.1:8787
run: CONTENT_ORIGIN = http://127.0.0.1:8788
ORIGINS = -DQUORVEL_API_ORIGIN=$(API_ORIGIN) -DQUORVEL_CONTENT_ORIGIN=$(CONTENT_ORIGIN)
# `make run` signs its local bundles with a development key (scripts/run.sh); every build
# starts again from the production key, so that key never outlives the run.
ORIGINS += -UQUORVEL_OTA_PUBLIC_KEY

.PHONY: deps web build build-asan test run bench fuzz format clean package release

deps:
	@scripts/install-deps.sh
	@scripts/npm-deps.sh

web: deps
	@if [ -f web/vite.config.ts ]; then QUORVEL_API_ORIGIN=$(API_ORIGIN) QUORVEL_CONTENT_ORIGIN=$(CONTENT_ORIGIN) scripts/build-web.sh; fi

build: web
	cmake -S . -B build -DQUORVEL_WEB_DIST=$(WEB_DIST) -DQUORVEL_WERROR=$(WERROR) $(ORIGINS) $(CMAKE_ARGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: web
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_WEB_DIST=$(WEB_DIST) -DQUORVEL_WERROR=$(WERROR) $(ORIGINS) $(CMAKE_ARGS) >/dev/null
	cmake --build build-asan -j $(JOBS)

test: build-asan
	@scripts/test.sh

run: build
	@scripts/run.sh

bench: build
	@scripts/bench.sh

# The installable Debian package of the program, into dist/.
package: web
	@scripts/package.sh

# One release into a publish tree: make release KEYS=<key directory> OUT=<publish tree>.
release: deps
	@scripts/release.sh --keys "$(KEYS)" --out "$(OUT)"

fuzz: deps
	@scripts/fuzz.sh

format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
	npx biome check --write .

clean:
	rm -rf build build-asan build-fuzz build-package dist
