"""A service log: time, host, process, a message of words and numbers.
About 5% of the lines carry one of the failure words timeout, refused,
denied, reset, limited; many more carry words that begin like them (time,
refresh, deny, rest, limit).  About a third carry a near miss of
foo[0-9]+bar (foo12baz, foobar, foo7 bar, food), one line in 500 a match."""

from lines import write_lines


def write(f, target, rng):
    hosts = [f"node{i:02d}" for i in range(40)]
    procs = ["sshd", "nginx", "cron", "kernel", "postfix/smtpd", "dockerd", "systemd"]
    users = ["alice", "bob", "carol", "dave", "erin", "mallory", "root", "www-data"]
    plain = ["accepted", "session", "opened", "closed", "request", "served", "time", "refresh",
             "deny", "rest", "limit", "result", "retry", "queue", "status", "ok", "done"]
    failures = ["timeout", "refused", "denied", "reset", "limited"]
    misses = ["foo{n}baz", "foobar", "foo{n} bar", "food", "foo{n}ba", "fo{n}bar", "foo{n}Bar"]

    def line():
        words = [rng.choice(plain) for _ in range(rng.randint(2, 5))]
        if rng.random() < 0.05:
            words.insert(rng.randrange(len(words) + 1), rng.choice(failures))
        r = rng.random()
        if r < 0.002:
            words.append(f"foo{rng.randint(0, 9999)}bar")
        elif r < 0.35:
            words.append(rng.choice(misses).format(n=rng.randint(0, 999)))
        return (f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
                f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}.{rng.randint(0, 999):03d} "
                f"{rng.choice(hosts)} {rng.choice(procs)}[{rng.randint(100, 65000)}]: "
                f"{rng.choice(users)} from 10.{rng.randint(0, 255)}.{rng.randint(0, 255)}.{rng.randint(1, 254)}"
                f":{rng.randint(1024, 65535)}; {' '.join(words)}; took {rng.randint(0, 5000)}ms\n")

    write_lines(f, target, line)
