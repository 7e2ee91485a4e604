Old programmers never die, they just lose their memory.
A clean desk is a sign of a full wastebasket.
Coffee: the fuel of late-night coders.
coffee: the fuel of late-night coders.
Backups are for people who like their data.
BACKUPS ARE FOR PEOPLE WHO LIKE THEIR DATA.
Backups are for people who like their data!
Why do we park on driveways and drive on parkways?
The keyboard is mightier than the sword.
Don't panic, it's only a bug.
Dont panic, its only a bug.
To err is human; to really foul things up takes a computer.
If at first you don't succeed, call it version 1.0.
Zen and the art of modem maintenance.
I'd tell you a UDP joke, but you might not get it.
There's no place like 127.0.0.1.
Café au lait and a cold boot.
CAFÉ AU LAIT AND A COLD BOOT.
Naïve users make the best testers.
Experience is what you get when you didn't get what you wanted.
Co-operation is the key to any co-op.
Cooperation is the key to any coop.
Always read the fine print -- there may be a tagline in it.
My other computer is a pocket calculator.
Time flies like an arrow; fruit flies like a banana.
Never trust a sysop who smiles.
A byte saved is a byte earned.
A byte saved is a byte earned!
The early bird gets the worm, but the second mouse gets the cheese.
Sorting taglines is cheaper than therapy.
Lost in thought? It's unfamiliar territory.
Beta testers do it until it crashes.
Every silver lining has a cloud around it.
Press any key to continue, or any other key to quit.
The floppy is dead; long live the floppy.
Bugs? Those are undocumented features.
bugs? those are undocumented features.
Résumé: a list of things you hope nobody checks.
Mondays are proof that weekends are too short.
Eat right, stay fit, die anyway.
Real programmers count from zero.
I came, I saw, I debugged.
If it ain't broke, add more features.
Tagline theft is the sincerest form of flattery.
Alpha, beta, gamma, release, apologise.
Help! I'm trapped in a tagline file!
Help!  I'm trapped in a tagline file!
All generalisations are false, including this one.
Quiet! The computer is thinking.
Why is abbreviation such a long word?
Do not disturb: already disturbed.
Keyboard not found. Press F1 to continue.
