// The picture BIN writer's benchmarks.
