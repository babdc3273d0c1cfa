// Finding someone by name or username to add as a friend.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Card, Field, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { suggestionsQueryOptions } from "./api";
import { RelationButton } from "./relation-button";
import { UserRow } from "./user-row";

const MIN_SEARCH = 2;

export function FindPeople() {
  const [text, setText] = useState("");
  const q = text.trim().replace(/^@/, "");
  const query = useQuery({ ...suggestionsQueryOptions({ q }), enabled: q.length >= MIN_SEARCH });
  return (
    <Card>
      <Field
        name="find-people"
        label={m.friends_find_label()}
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder={m.friends_find_placeholder()}
        maxLength={40}
        type="search"
      />
      {q.length >= MIN_SEARCH ? (
        query.isPending ? (
          <div className="pt-3">
            <Spinner label={m.loading()} />
          </div>
        ) : query.data?.length ? (
          <ul className="divide-y divide-zinc-200 dark:divide-zinc-800">
            {query.data.map((u) => (
              <UserRow
                key={u.username}
                user={u}
                actions={<RelationButton relation={u.relation} username={u.username} name={u.displayName} compact />}
              />
            ))}
          </ul>
        ) : (
          <p className="pt-3 text-sm text-zinc-600 dark:text-zinc-400">{m.friends_find_none()}</p>
        )
      ) : null}
    </Card>
  );
}
