# Fill and sum a list of 1000 numbers, many times.
a = [0] * 1000
total = 0
for rnd in range(1, 48001):
    for i in range(1000):
        a[i] = (i + 1) * rnd
    s = 0
    for i in range(1000):
        s = s + a[i]
    total = total + s
print(total)
