# Quorvel: the two everyday commands are `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# The web client's bundle is embedded once it builds; until then a small bundle of ours.
WEB_DIST ?= $(if $(wildcard web/vite.config.ts),$(CURDIR)/web/dist-native,$(CURDIR)/apps/native/fixtures/bundle)
WERROR := $(if $(CI),ON,OFF)

.PHONY: deps web build build-asan test run bench fuzz clean

deps:
	@scripts/install-deps.sh
	@scripts/npm-deps.sh

web: deps
	@if [ -f web/vite.config.ts ]; then scripts/build-web.sh; fi

build: web
	cmake -S . -B build -DQUORVEL_WEB_DIST=$(WEB_DIST) -DQUORVEL_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: web
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_WEB_DIST=$(WEB_DIST) -DQUORVEL_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null
	cmake --build build-asan -j $(JOBS)

test: build-asan
	@scripts/test.sh

run: build
	@scripts/run.sh

bench: build
	@scripts/bench.sh

fuzz: deps
	@scripts/fuzz.sh

clean:
	rm -rf build build-asan build-fuzz
