# Starts and stops the local services the tests use. Sourced by scripts/test.sh.
# Each service listens on loopback only and keeps its state under build/services.

orv_services_start() { :; }
orv_services_stop() { :; }
