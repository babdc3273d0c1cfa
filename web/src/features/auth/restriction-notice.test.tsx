import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { formatUntil, RestrictionNotice } from "./restriction-notice";

afterEach(cleanup);

describe("restriction notice", () => {
  it("shows a suspension's end in Manila time, the reason and the team's note", () => {
    render(
      <RestrictionNotice
        restriction={{
          kind: "suspension",
          reason: "spam",
          note: "Please read the rules.",
          until: "2027-01-01T00:00:00.000Z",
        }}
      />,
    );
    expect(screen.getByRole("heading").textContent).toBe("Your account is suspended");
    const until = formatUntil("2027-01-01T00:00:00.000Z", "en");
    expect(until).toMatch(/January 1, 2027.*8:00/);
    expect(screen.getByText(`Your account is suspended until ${until}. Reason: spam.`)).toBeTruthy();
    expect(screen.getByText("Note from the team: Please read the rules.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Sign out" })).toBeTruthy();
  });

  it("reads a ban without a reason as not given", () => {
    render(<RestrictionNotice restriction={{ kind: "ban", reason: null, note: null }} />);
    expect(screen.getByText("Your account was banned from Quorvel. Reason: not given.")).toBeTruthy();
  });
});
