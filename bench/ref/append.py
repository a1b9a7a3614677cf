# Appending to one text, 200 000 times per round; CPython resizes `t` in place for `t += ...`.
total = 0
for rnd in range(10):
    t = ""
    for i in range(200000):
        t += "ab"
    total = total + len(t)
print(total)
