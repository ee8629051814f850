"""A log-like file of hosts, numbers and words, one record per line."""

from lines import write_lines


def write(f, target, rng):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
             "GET", "POST", "PUT", "foo", "bar", "baz", "error", "warning", "info"]
    hosts = [f"10.0.{i}.{j}" for i in range(8) for j in range(32)]

    def line():
        w = rng.choice(words)
        return (f"{rng.choice(hosts)} {rng.randint(1, 5000)} {rng.randint(0, 99999)} "
                f"{w} /{rng.choice(words)}/{rng.randint(0, 999)} {rng.random() * 1000:.3f} "
                f"{'foo' + str(rng.randint(0, 99)) + 'bar' if rng.random() < 0.01 else w}\n")

    write_lines(f, target, line)
