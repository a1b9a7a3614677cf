# Text building: join short texts into a growing text, measure it, start again.
total = 0
for rnd in range(40000):
    t = ""
    for i in range(1, 101):
        t = t + "ab" + str(i)
    total = total + len(t)
print(total)
