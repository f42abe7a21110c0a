BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps build run test bench install uninstall package clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/qrvlist

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@./scripts/install-deps --bench
	./bench/run

# DESTDIR, when set, is put in front of every installed path (give the
# same to uninstall). What was installed is kept in installed_files.txt for
# uninstall: make package and a test install too, rewriting CMake's own
# manifest.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	cp $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt

uninstall:
	@test -f $(BUILD)/installed_files.txt || { echo "uninstall: nothing installed from $(BUILD)" >&2; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD)/installed_files.txt | xargs -d '\n' rm -f --
	sed -n 's|^\(.*/qrvlist\)/[^/]*$$|$(DESTDIR)\1|p' $(BUILD)/installed_files.txt \
		| sort -u | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty --
	rm -f $(BUILD)/installed_files.txt

package: build
	@./scripts/install-deps --package
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD)
